/*
 * Builds the diagram tool buttons and reports each choice as a tool and style pair. A click on a
 * button and a pick from its menu arrive through separate slots but leave by the same signal.
 * Texts are kept untranslated in m_texts while the widgets are built and are filled in by
 * retranslate, at the end of construction and again whenever the language changes.
 */
#include "whiteboard/diagram/bpmntoolbar.h"

#include "foundation/accessibility.h"
#include "whiteboard/tools/toolbarbutton.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QEvent>

namespace ZB {

BpmnToolBar::BpmnToolBar(QWidget *parent)
    : QToolBar(parent)
{
    setObjectName(QStringLiteral("Diagrams"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(24, 24));
    // The group must exist before the first addTool call, which adds its button to it. Being
    // exclusive, it keeps one tool checked at a time.
    m_buttons = new QButtonGroup(this);
    m_buttons->setExclusive(true);

    // Checked from code, which does not emit buttonClicked. No signal is needed, because the
    // diagram slide also starts with the select tool.
    addTool(Item::ItemSelect, QT_TR_NOOP("Select"), QStringLiteral("select.png"))->setChecked(true);
    // A braced list is evaluated in the order written, so the addTool calls in it also fix the
    // order of the buttons on the bar.
    const QList<QPair<ToolBarButton *, QList<SourceChoice>>> menus = {
        {addTool(Item::ItemEventCircle, QT_TR_NOOP("Events"), QStringLiteral("ellipse-outline.png")),
         {{Item::StyleStartEvent, QT_TR_NOOP("Start Event"), QStringLiteral("ellipse-outline.png")},
          {Item::StyleIntermediateEvent, QT_TR_NOOP("Intermediate Event"), QStringLiteral("ellipse-filled.png")},
          {Item::StyleEndEvent, QT_TR_NOOP("End Event"), QStringLiteral("ellipse-solid.png")}}},
        {addTool(Item::ItemActivityRect, QT_TR_NOOP("Activities"), QStringLiteral("rectangle-outline.png")),
         {{Item::StyleTaskActivity, QT_TR_NOOP("Task Activity"), QStringLiteral("rectangle-outline.png")},
          {Item::StyleSubProcessActivity, QT_TR_NOOP("Sub Process Activity"), QStringLiteral("rectangle-solid.png")}}},
        {addTool(Item::ItemGatewayDiamond, QT_TR_NOOP("Gateway"), QStringLiteral("square-outline.png")), {}},
        {addTool(Item::ItemConnectorShape, QT_TR_NOOP("Connectors"), QStringLiteral("arrow.png")),
         {{Item::StyleSequenceFlow, QT_TR_NOOP("Sequence Flow"), QStringLiteral("arrow.png")},
          {Item::StyleMessageFlow, QT_TR_NOOP("Message Flow"), QStringLiteral("arrow.png")},
          {Item::StyleAssociationFlow, QT_TR_NOOP("Association Flow"), QStringLiteral("arrow.png")},
          {Item::StyleAnnotationFlow, QT_TR_NOOP("Annotation"), QStringLiteral("arrow.png")}}},
        {addTool(Item::ItemArtefact, QT_TR_NOOP("Artifacts"), QStringLiteral("octagon-outline.png")),
         {{Item::StyleDataObject, QT_TR_NOOP("Data Object"), QStringLiteral("octagon-outline.png")},
          {Item::StyleGroup, QT_TR_NOOP("Group"), QStringLiteral("octagon-filled.png")},
          {Item::StyleAnnotation, QT_TR_NOOP("Annotation"), QStringLiteral("octagon-solid.png")}}},
    };
    for (const auto &menu : menus) {
        // The gateway has no styles to choose from, so its button gets no menu.
        if (menu.second.isEmpty())
            continue;
        QList<ToolChoice> shown;
        // The visible text stays empty here; retranslate supplies it from the source texts
        // registered below.
        for (const SourceChoice &choice : menu.second)
            shown.append({choice.value, QString(), choice.iconName});
        QActionGroup *group = addChoiceMenu(this, menu.first, shown);
        const QList<QAction *> actions = group->actions();
        // Actions and source texts are matched by position, so the group must list its actions in
        // the order of the choices. The double bound keeps the index valid for both lists.
        for (qsizetype i = 0; i < actions.size() && i < menu.second.size(); ++i)
            m_texts.add(actions[i], menu.second[i].text);
        connect(group, &QActionGroup::triggered, this, &BpmnToolBar::slotMenuActionsPressed);
    }
    connect(m_buttons, &QButtonGroup::buttonClicked, this, &BpmnToolBar::slotCurrentToolChanged);
    // Has to come last: it applies only the texts registered so far.
    retranslate();
}

BpmnToolBar::~BpmnToolBar() = default;

void BpmnToolBar::retranslate()
{
    setWindowTitle(tr("Diagrams"));
    // The class name, namespace included, is the translation context under which the QT_TR_NOOP
    // texts of this class are looked up.
    m_texts.apply(staticMetaObject.className());
}

void BpmnToolBar::changeEvent(QEvent *event)
{
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Registers the tool tip for retranslate and stores the tool as the button's value, the number by
// which button() finds it and which the slots send out. The bar is the button's parent and owns
// it.
ToolBarButton *BpmnToolBar::addTool(Item::EItem tool, const char *toolTip, const QString &icon)
{
    auto *button = new ToolBarButton(QIcon(), QString(), tool, this);
    m_texts.add(button, toolTip);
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

// Sends the style currently checked for the button, so a click on the tool picks up its last menu
// choice. buttonClicked also comes for a button that is already checked, so the same pair can go
// out twice in a row.
void BpmnToolBar::slotCurrentToolChanged(QAbstractButton *clicked)
{
    auto *button = qobject_cast<ToolBarButton *>(clicked);
    if (!button)
        return;
    Q_EMIT signalCurrentToolChanged(Item::EItem(button->value), Item::EItemStyle(button->checkedStyle()));
}

void BpmnToolBar::slotMenuActionsPressed(QAction *action)
{
    // showChoice runs for any action and returns the buttons concerned. One signal goes out for
    // each of them, with the style taken from the action; an action of another class sends none.
    const QList<ToolBarButton *> buttons = showChoice(action);
    auto *toolAction = qobject_cast<ToolBarAction *>(action);
    for (ToolBarButton *button : buttons) {
        if (toolAction)
            Q_EMIT signalCurrentToolChanged(Item::EItem(button->value), Item::EItemStyle(toolAction->value));
    }
}

} // namespace ZB
