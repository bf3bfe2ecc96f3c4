/*
 * Builds the bar's buttons in one exclusive group, each carrying its tool number as its value, and
 * hangs menus of checkable choices under some of them. Clicks, menu choices and the programmatic
 * setters end in the same few slots, which turn button and action values into signals. The regular
 * polygon has two independent choice groups, style and kind, tied together by the remembered side
 * count, which also selects the icon names. Texts are collected untranslated while the bar is
 * built and applied in one go at the end, then again on a language change.
 */
#include "whiteboard/tools/documenttoolbar.h"

#include "foundation/accessibility.h"
#include "whiteboard/tools/toolbarbutton.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QEvent>
#include <QMenu>

namespace ZB {

namespace {

// One regular polygon the menu offers. A side count without an entry here has no kind, though
// setPolygonSides still accepts it.
struct PolygonKind
{
    // Stored as the menu action's data, from which slotPolygonActionsPressed reads the new side
    // count.
    int sides;
    // Stored as the action's value and sent out as the polygon kind.
    int style;
    const char *text;
};

// Menu order of the polygon kinds.
constexpr PolygonKind kPolygonKinds[] = {
    {3, Item::StyleTriangle, QT_TRANSLATE_NOOP("ZB::DocumentToolBar", "Triangle")},
    {4, Item::StyleSquare, QT_TRANSLATE_NOOP("ZB::DocumentToolBar", "Square")},
    {5, Item::StylePentagon, QT_TRANSLATE_NOOP("ZB::DocumentToolBar", "Pentagon")},
    {6, Item::StyleHexagon, QT_TRANSLATE_NOOP("ZB::DocumentToolBar", "Hexagon")},
    {7, Item::StyleHeptagon, QT_TRANSLATE_NOOP("ZB::DocumentToolBar", "Heptagon")},
    {8, Item::StyleOctagon, QT_TRANSLATE_NOOP("ZB::DocumentToolBar", "Octagon")},
};

} // namespace

// The order of the addTool calls is the order of the buttons on the bar. Buttons and actions are
// created without text, which retranslate fills in last.
DocumentToolBar::DocumentToolBar(QWidget *parent)
    : QToolBar(parent)
{
    setObjectName(QStringLiteral("Paint"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(24, 24));

    m_buttons = new QButtonGroup(this);
    m_buttons->setExclusive(true);

    ToolBarButton *select = addTool(Item::ItemSelect, QT_TR_NOOP("Select"), QStringLiteral("select.png"));
    // Nothing is reported for this first choice, because the group's signal is connected only at
    // the end.
    select->setChecked(true);

    ToolBarButton *ellipse = addTool(Item::ItemEllipse, QT_TR_NOOP("Ellipse"), QStringLiteral("ellipse-outline.png"));
    addStyleMenu(ellipse, QStringLiteral("ellipse-"));
    ToolBarButton *rectangle =
        addTool(Item::ItemRectangle, QT_TR_NOOP("Rectangle"), QStringLiteral("rectangle-outline.png"));
    addStyleMenu(rectangle, QStringLiteral("rectangle-"));

    m_polygonButton = addTool(Item::ItemPolygon, QT_TR_NOOP("Regular Polygon"), QStringLiteral("triangle-outline.png"));
    // Kept because the style choices must be re-iconed whenever the side count changes, and the
    // checked one is needed to name the button's icon.
    m_polygonStyles = addStyleMenu(m_polygonButton, QStringLiteral("triangle-"));
    // A plain QAction, so the casts to ToolBarAction in setCurrentStyle pass over it.
    auto *separator = new QAction(m_polygonButton);
    separator->setSeparator(true);
    m_polygonButton->addAction(separator);
    m_polygonButton->menu()->addAction(separator);
    // A group apart from the styles, so that picking a kind leaves the checked style alone and the
    // other way round.
    m_polygonKinds = new QActionGroup(this);
    m_polygonKinds->setExclusive(true);
    for (const PolygonKind &kind : kPolygonKinds) {
        // The kind choices show the outline picture whatever style is checked; five sides give
        // "pentagon-outline.png".
        const QString iconName = polygonPrefix(kind.sides) + QStringLiteral("outline.png");
        auto *action = new ToolBarAction(ToolIcons::icon(iconName), QString(), kind.style, m_polygonKinds, false);
        m_texts.add(action, kind.text);
        action->setProperty("wbIcon", iconName);
        action->setData(kind.sides);
        m_polygonKinds->addAction(action);
        m_polygonButton->addAction(action);
        m_polygonButton->menu()->addAction(action);
    }
    // Kinds need their own slot: the value of a kind action is a polygon kind, and the style has
    // to come from the other group.
    connect(m_polygonKinds, &QActionGroup::triggered, this, &DocumentToolBar::slotPolygonActionsPressed);

    ToolBarButton *freehand =
        addTool(Item::ItemFreehandPolygon, QT_TR_NOOP("Freehand Polygon"), QStringLiteral("freehand-outline.png"));
    addStyleMenu(freehand, QStringLiteral("freehand-"));

    ToolBarButton *line = addTool(Item::ItemLine, QT_TR_NOOP("Line"), QStringLiteral("line.png"));
    addKindMenu(line, {{Item::StyleLine, QT_TR_NOOP("Line"), QStringLiteral("line.png")},
                       {Item::StyleArrow, QT_TR_NOOP("Arrow"), QStringLiteral("arrow.png")}});

    ToolBarButton *brush = addTool(Item::ItemBrush, QT_TR_NOOP("Brush"), QStringLiteral("brush.png"));
    // The empty prefix leaves the brush's style choices without icon names.
    addStyleMenu(brush, QString());

    ToolBarButton *highlighter = addTool(Item::ItemHighLighter, QT_TR_NOOP("Highlighter"), QStringLiteral("highlighter.png"));
    addKindMenu(highlighter,
                {{Item::StyleHighlighterPen, QT_TR_NOOP("Brush"), QStringLiteral("highlighter.png")},
                 {Item::StyleHighlighterRectangle, QT_TR_NOOP("Rectangle"), QStringLiteral("highlighter-rectangle.png")}});

    addTool(Item::ItemText, QT_TR_NOOP("Text"), QStringLiteral("font-wb.png"));
    addSeparator();
    // Image and Screen Capture are one-shot commands: the tool checked before stays checked.
    addTool(Item::ItemImage, QT_TR_NOOP("Image"), QStringLiteral("add-image.png"))->setCheckable(false);
    addTool(Item::ItemScreenCapture, QT_TR_NOOP("Screen Capture"), QStringLiteral("camera2.png"))->setCheckable(false);

    connect(m_buttons, &QButtonGroup::buttonClicked, this, &DocumentToolBar::slotCurrentToolChanged);
    retranslate();
}

DocumentToolBar::~DocumentToolBar() = default;

void DocumentToolBar::retranslate()
{
    setWindowTitle(tr("Paint"));
    // The class name is the translation context, "ZB::DocumentToolBar". The polygon table sits
    // outside the class and has to spell out the same context.
    m_texts.apply(staticMetaObject.className());
}

void DocumentToolBar::changeEvent(QEvent *event)
{
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// The button gets its tool tip only when retranslate runs, so a tool added after construction
// would need another call to it.
ToolBarButton *DocumentToolBar::addTool(Item::EItem tool, const char *toolTip, const QString &icon)
{
    auto *button = new ToolBarButton(ToolIcons::icon(icon), QString(), tool, this);
    m_texts.add(button, toolTip);
    button->setProperty("wbIcon", icon);
    button->setIconSize(QSize(24, 24));
    m_buttons->addButton(button);
    addWidget(button);
    return button;
}

// Icon names are prefix plus suffix: "rectangle-" with the filled style gives
// "rectangle-filled.png".
QActionGroup *DocumentToolBar::addStyleMenu(ToolBarButton *button, const QString &iconPrefix)
{
    auto icon = [&iconPrefix](int style) { return iconPrefix.isEmpty() ? QString() : iconPrefix + styleSuffix(style); };
    return addKindMenu(button, {{Item::StyleOutline, QT_TR_NOOP("Outline"), icon(Item::StyleOutline)},
                                {Item::StyleFilled, QT_TR_NOOP("Filled"), icon(Item::StyleFilled)},
                                {Item::StyleSolid, QT_TR_NOOP("Solid"), icon(Item::StyleSolid)}});
}

// Builds the menu with empty texts, then records each choice's source text against its action. The
// two lists are matched by index, so the actions must come back in the order of the choices.
QActionGroup *DocumentToolBar::addKindMenu(ToolBarButton *button, const QList<SourceChoice> &choices)
{
    QList<ToolChoice> shown;
    for (const SourceChoice &choice : choices)
        shown.append({choice.value, QString(), choice.iconName});
    QActionGroup *group = addChoiceMenu(this, button, shown);
    const QList<QAction *> actions = group->actions();
    for (qsizetype i = 0; i < actions.size() && i < choices.size(); ++i)
        m_texts.add(actions[i], choices[i].text);
    connect(group, &QActionGroup::triggered, this, &DocumentToolBar::slotMenuActionsPressed);
    return group;
}

ToolBarButton *DocumentToolBar::button(Item::EItem tool) const
{
    for (QAbstractButton *b : m_buttons->buttons()) {
        auto *toolButton = qobject_cast<ToolBarButton *>(b);
        if (toolButton && toolButton->value == tool)
            return toolButton;
    }
    return nullptr;
}

int DocumentToolBar::polygonKindOfSides(int sides)
{
    for (const PolygonKind &kind : kPolygonKinds) {
        if (kind.sides == sides)
            return kind.style;
    }
    return Item::StyleNone;
}

// The names stand in order of side count, starting at three: 5 sides read index 2, "pentagon-".
// Counts outside 3 to 8, such as 12, share "ngon-".
QString DocumentToolBar::polygonPrefix(int sides)
{
    static const char *const names[] = {"triangle-", "square-", "pentagon-", "hexagon-", "heptagon-", "octagon-"};
    if (sides >= 3 && sides <= 8)
        return QLatin1String(names[sides - 3]);
    return QStringLiteral("ngon-");
}

// Any style other than filled and solid falls back to the outline picture.
QString DocumentToolBar::styleSuffix(int style)
{
    if (style == Item::StyleFilled)
        return QStringLiteral("filled.png");
    if (style == Item::StyleSolid)
        return QStringLiteral("solid.png");
    return QStringLiteral("outline.png");
}

// Besides returning the icon for one style, this re-icons the polygon's style choices to the given
// side count. Both callers want that side effect and ignore the result.
QIcon DocumentToolBar::polygonIcon(int sides, Item::EItemStyle style)
{
    const QString prefix = polygonPrefix(sides);
    for (QAction *action : m_polygonStyles->actions()) {
        if (auto *styleAction = qobject_cast<ToolBarAction *>(action))
            ToolIcons::set(styleAction, prefix + styleSuffix(styleAction->value));
    }
    return ToolIcons::icon(prefix + styleSuffix(style));
}

// Reached by a user's click and, directly, from setCurrentTool. The style comes from the button's
// own menu.
void DocumentToolBar::slotCurrentToolChanged(QAbstractButton *clicked)
{
    auto *button = qobject_cast<ToolBarButton *>(clicked);
    if (!button)
        return;
    const auto tool = Item::EItem(button->value);
    bool styleFound = false;
    const int style = button->checkedStyle(&styleFound);
    // The polygon also needs its kind reported: with five sides remembered that is
    // Item::StylePentagon.
    if (tool == Item::ItemPolygon && styleFound)
        Q_EMIT signalPolygonToolChanged(Item::EItemStyle(polygonKindOfSides(m_sides)));
    Q_EMIT signalCurrentToolChanged(tool, Item::EItemStyle(style));
}

// The tool comes from the button that showChoice returns and the style from the action, so one
// signal goes out per returned button.
void DocumentToolBar::slotMenuActionsPressed(QAction *action)
{
    const QList<ToolBarButton *> buttons = showChoice(action);
    auto *toolAction = qobject_cast<ToolBarAction *>(action);
    for (ToolBarButton *button : buttons) {
        if (toolAction)
            Q_EMIT signalCurrentToolChanged(Item::EItem(button->value), Item::EItemStyle(toolAction->value));
    }
}

void DocumentToolBar::slotPolygonActionsPressed(QAction *action)
{
    auto *style = qobject_cast<ToolBarAction *>(m_polygonStyles->checkedAction());
    auto *kind = qobject_cast<ToolBarAction *>(action);
    // Leaves before the side count is touched, so without a checked style the old polygon stays in
    // force.
    if (!style || !kind)
        return;
    // Picking the hexagon while filled is checked sets 6 sides, gives the button
    // "hexagon-filled.png" and reports both the filled style and the hexagon kind.
    m_sides = kind->data().toInt();
    polygonIcon(m_sides, Item::EItemStyle(style->value));
    ToolIcons::set(m_polygonButton, polygonPrefix(m_sides) + styleSuffix(style->value));
    // Choosing a kind also selects the tool. Checking in code does not raise the group's
    // buttonClicked, so slotCurrentToolChanged does not report it a second time.
    m_polygonButton->setChecked(true);
    Q_EMIT signalCurrentToolChanged(Item::ItemPolygon, Item::EItemStyle(style->value));
    Q_EMIT signalPolygonToolChanged(Item::EItemStyle(kind->value));
}

// The slot is called by hand because setChecked raises no click signal. Image and Screen Capture
// are not checkable, so for them the check is ignored but the signal still goes out.
void DocumentToolBar::setCurrentTool(Item::EItem tool)
{
    for (QAbstractButton *b : m_buttons->buttons()) {
        auto *button = qobject_cast<ToolBarButton *>(b);
        if (!button || button->value != tool)
            continue;
        button->setChecked(true);
        slotCurrentToolChanged(button);
    }
}

void DocumentToolBar::setCurrentStyle(Item::EItemStyle style)
{
    QAbstractButton *checked = m_buttons->checkedButton();
    if (!checked)
        return;
    for (QAction *action : checked->actions()) {
        auto *toolAction = qobject_cast<ToolBarAction *>(action);
        if (!toolAction || toolAction->value != style)
            continue;
        toolAction->setChecked(true);
        // QAction reports triggered for a user's choice, not for setChecked, so the slot has to be
        // called here.
        slotMenuActionsPressed(toolAction);
    }
}

void DocumentToolBar::setPolygonSides(int sides)
{
    // Stored before the style check, so a later click on the polygon reports the new count even
    // when the icons were not updated.
    m_sides = sides;
    auto *style = qobject_cast<ToolBarAction *>(m_polygonStyles->checkedAction());
    if (!style)
        return;
    const QString name = polygonPrefix(sides) + styleSuffix(style->value);
    polygonIcon(sides, Item::EItemStyle(style->value));
    ToolIcons::set(m_polygonButton, name);
}

} // namespace ZB
