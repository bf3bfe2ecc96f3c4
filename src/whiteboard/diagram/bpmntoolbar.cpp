#include "whiteboard/diagram/bpmntoolbar.h"

#include "whiteboard/tools/toolbarbutton.h"

#include <QActionGroup>
#include <QButtonGroup>

namespace ZB {

BpmnToolBar::BpmnToolBar(QWidget *parent)
    : QToolBar(parent)
{
    setWindowTitle(tr("Diagrams"));
    setObjectName(QStringLiteral("Diagrams"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(24, 24));
    m_buttons = new QButtonGroup(this);
    m_buttons->setExclusive(true);

    addTool(Item::ItemSelect, tr("Select"), QStringLiteral("select.png"))->setChecked(true);
    const QList<QPair<ToolBarButton *, QList<ToolChoice>>> menus = {
        {addTool(Item::ItemEventCircle, tr("Events"), QStringLiteral("ellipse-outline.png")),
         {{Item::StyleStartEvent, tr("Start Event"), QStringLiteral("ellipse-outline.png")},
          {Item::StyleIntermediateEvent, tr("Intermediate Event"), QStringLiteral("ellipse-filled.png")},
          {Item::StyleEndEvent, tr("End Event"), QStringLiteral("ellipse-solid.png")}}},
        {addTool(Item::ItemActivityRect, tr("Activities"), QStringLiteral("rectangle-outline.png")),
         {{Item::StyleTaskActivity, tr("Task Activity"), QStringLiteral("rectangle-outline.png")},
          {Item::StyleSubProcessActivity, tr("Sub Process Activity"), QStringLiteral("rectangle-solid.png")}}},
        {addTool(Item::ItemGatewayDiamond, tr("Gateway"), QStringLiteral("square-outline.png")), {}},
        {addTool(Item::ItemConnectorShape, tr("Connectors"), QStringLiteral("arrow.png")),
         {{Item::StyleSequenceFlow, tr("Sequence Flow"), QStringLiteral("arrow.png")},
          {Item::StyleMessageFlow, tr("Message Flow"), QStringLiteral("arrow.png")},
          {Item::StyleAssociationFlow, tr("Association Flow"), QStringLiteral("arrow.png")},
          {Item::StyleAnnotationFlow, tr("Annotation"), QStringLiteral("arrow.png")}}},
        {addTool(Item::ItemArtefact, tr("Artifacts"), QStringLiteral("octagon-outline.png")),
         {{Item::StyleDataObject, tr("Data Object"), QStringLiteral("octagon-outline.png")},
          {Item::StyleGroup, tr("Group"), QStringLiteral("octagon-filled.png")},
          {Item::StyleAnnotation, tr("Annotation"), QStringLiteral("octagon-solid.png")}}},
    };
    for (const auto &menu : menus) {
        if (menu.second.isEmpty())
            continue;
        QActionGroup *group = addChoiceMenu(this, menu.first, menu.second);
        connect(group, &QActionGroup::triggered, this, &BpmnToolBar::slotMenuActionsPressed);
    }
    connect(m_buttons, &QButtonGroup::buttonClicked, this, &BpmnToolBar::slotCurrentToolChanged);
}

BpmnToolBar::~BpmnToolBar() = default;

ToolBarButton *BpmnToolBar::addTool(Item::EItem tool, const QString &toolTip, const QString &icon)
{
    auto *button = new ToolBarButton(QIcon(), toolTip, tool, this);
    ToolIcons::set(button, icon);
    button->setIconSize(QSize(24, 24));
    m_buttons->addButton(button);
    addWidget(button);
    return button;
}

ToolBarButton *BpmnToolBar::button(Item::EItem tool) const
{
    for (QAbstractButton *b : m_buttons->buttons()) {
        auto *toolButton = qobject_cast<ToolBarButton *>(b);
        if (toolButton && toolButton->value == tool)
            return toolButton;
    }
    return nullptr;
}

void BpmnToolBar::slotCurrentToolChanged(QAbstractButton *clicked)
{
    auto *button = qobject_cast<ToolBarButton *>(clicked);
    if (!button)
        return;
    Q_EMIT signalCurrentToolChanged(Item::EItem(button->value), Item::EItemStyle(button->checkedStyle()));
}

void BpmnToolBar::slotMenuActionsPressed(QAction *action)
{
    const QList<ToolBarButton *> buttons = showChoice(action);
    auto *toolAction = qobject_cast<ToolBarAction *>(action);
    for (ToolBarButton *button : buttons) {
        if (toolAction)
            Q_EMIT signalCurrentToolChanged(Item::EItem(button->value), Item::EItemStyle(toolAction->value));
    }
}

} // namespace ZB
