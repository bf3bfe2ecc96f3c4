/*
 * Builds the drop-down menus of styles behind the tool buttons and finds the pictures that buttons
 * and actions show. addChoiceMenu() hangs an exclusive group of numbered actions on a button,
 * showChoice() carries a chosen action's picture and a checked state to the buttons it belongs to,
 * and checkedStyle() reads the choice back as a number. The picture travels by its resource name,
 * which ToolIcons::set() keeps as a property on the object.
 */
#include "whiteboard/toolbarbutton.h"

#include "whiteboard/wbicons.h"

#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QHash>

namespace ZB {

ToolBarAction::ToolBarAction(const QIcon &icon, const QString &text, int value, QObject *parent, bool checkable)
    : QAction(icon, text, parent)
    , value(value)
{
    setCheckable(checkable);
    setToolTip(text);
}

ToolBarButton::ToolBarButton(const QIcon &icon, const QString &toolTip, int value, QWidget *parent)
    : QToolButton(parent)
    , value(value)
{
    setCheckable(true);
    setIcon(icon);
    setToolTip(toolTip);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// The first ToolBarAction among the button's actions decides alone: its group's checked action is
// the answer, and later groups are not looked at. Without a group or a checked action the result
// is -1 and found is false, so found separates a style numbered -1 from no choice.
int ToolBarButton::checkedStyle(bool *found) const
{
    if (found)
        *found = false;
    const QList<QAction *> all = actions();
    for (QAction *action : all) {
        // Plain actions are passed over, among them the menu's own action, which
        // QToolButton::setMenu() adds to the button.
        if (!qobject_cast<ToolBarAction *>(action))
            continue;
        QActionGroup *group = action->actionGroup();
        auto *checked = group ? qobject_cast<ToolBarAction *>(group->checkedAction()) : nullptr;
        if (!checked)
            return -1;
        if (found)
            *found = true;
        return checked->value;
    }
    return -1;
}

// groupParent owns the group, and the group owns its actions. A further call for the same button
// adds another independent group to the menu already there. The first choice is checked before the
// return, so a slot connected to the group afterwards does not hear of it.
QActionGroup *addChoiceMenu(QObject *groupParent, ToolBarButton *button, const QList<ToolChoice> &choices)
{
    auto *group = new QActionGroup(groupParent);
    group->setExclusive(true);
    if (!button->menu()) {
        button->setMenu(new QMenu(button));
        button->setPopupMode(QToolButton::DelayedPopup);
    }
    for (const ToolChoice &choice : choices) {
        auto *action = new ToolBarAction(QIcon(), choice.text, choice.value, group, true);
        if (!choice.iconName.isEmpty())
            ToolIcons::set(action, choice.iconName);
        group->addAction(action);
        // Makes the button an associated object of the action, which is how showChoice() finds the
        // button and checkedStyle() finds the action; the menu entry alone would do neither.
        button->addAction(action);
        button->menu()->addAction(action);
    }
    if (!group->actions().isEmpty())
        group->actions().constFirst()->setChecked(true);
    return group;
}

QList<ToolBarButton *> showChoice(QAction *action)
{
    QList<ToolBarButton *> buttons;
    const QList<QObject *> shown = action->associatedObjects();
    for (QObject *object : shown) {
        auto *button = qobject_cast<ToolBarButton *>(object);
        if (!button)
            continue;
        const QString iconName = ToolIcons::nameOf(action);
        // An action without a recorded picture leaves the button's icon as it is.
        if (!iconName.isEmpty())
            ToolIcons::set(button, iconName);
        button->setChecked(true);
        buttons << button;
    }
    return buttons;
}

namespace ToolIcons {

namespace {

const char *const kIconProperty = "wbIcon";

// Freedesktop icon names standing in for the tool pictures we do not draw ourselves; the key
// is the resource name without its style suffix.
QString themeName(const QString &resourceName)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("select"), QStringLiteral("edit-select")},
        {QStringLiteral("ellipse"), QStringLiteral("draw-ellipse")},
        {QStringLiteral("rectangle"), QStringLiteral("draw-rectangle")},
        {QStringLiteral("triangle"), QStringLiteral("draw-triangle")},
        {QStringLiteral("square"), QStringLiteral("draw-rectangle")},
        {QStringLiteral("pentagon"), QStringLiteral("draw-polygon")},
        {QStringLiteral("hexagon"), QStringLiteral("draw-polygon")},
        {QStringLiteral("heptagon"), QStringLiteral("draw-polygon")},
        {QStringLiteral("octagon"), QStringLiteral("draw-polygon")},
        {QStringLiteral("ngon"), QStringLiteral("draw-polygon")},
        {QStringLiteral("freehand"), QStringLiteral("draw-freehand")},
        {QStringLiteral("line"), QStringLiteral("draw-line")},
        {QStringLiteral("arrow"), QStringLiteral("draw-arrow")},
        {QStringLiteral("brush"), QStringLiteral("draw-brush")},
        {QStringLiteral("highlighter"), QStringLiteral("draw-highlight")},
        {QStringLiteral("font-wb"), QStringLiteral("draw-text")},
        {QStringLiteral("add-image"), QStringLiteral("insert-image")},
        {QStringLiteral("camera2"), QStringLiteral("camera-photo")},
        {QStringLiteral("filesave"), QStringLiteral("document-save")},
        {QStringLiteral("exit-wb"), QStringLiteral("window-close")},
        {QStringLiteral("event"), QStringLiteral("media-record")},
        {QStringLiteral("activity"), QStringLiteral("draw-rectangle")},
        {QStringLiteral("gateway"), QStringLiteral("draw-polygon")},
        {QStringLiteral("connector"), QStringLiteral("draw-connector")},
        {QStringLiteral("artefact"), QStringLiteral("text-x-generic")},
        {QStringLiteral("colorwheel"), QStringLiteral("color-management")},
    };
    QString stem = resourceName;
    stem.remove(QStringLiteral(".png"));
    // A suffix goes only when the rest is a known key: "ellipse-filled.png" is cut to "ellipse"
    // and gives "draw-ellipse", while an unknown name stays whole and gives an empty string.
    for (const char *suffix : {"-outline", "-filled", "-solid", "-rectangle"}) {
        if (stem.endsWith(QLatin1String(suffix)) && table.contains(stem.left(stem.size() - int(qstrlen(suffix))))) {
            stem.chop(int(qstrlen(suffix)));
            break;
        }
    }
    return table.value(stem);
}

} // namespace

QIcon icon(const QString &resourceName)
{
    // The whiteboard's own table first; the tool pictures' families (their outline, filled and
    // solid forms) are mapped here.
    const QIcon known = wbIcon(resourceName);
    if (!known.isNull())
        return known;
    const QString name = themeName(resourceName);
    return name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
}

void set(QAction *action, const QString &resourceName)
{
    action->setIcon(icon(resourceName));
    // Recorded even when no icon was found, so nameOf() tells what was asked for.
    action->setProperty(kIconProperty, resourceName);
}

void set(QAbstractButton *button, const QString &resourceName)
{
    button->setIcon(icon(resourceName));
    button->setProperty(kIconProperty, resourceName);
}

QPixmap noFillPicture(int side)
{
    QPixmap picture(side, side);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    constexpr int square = 8;
    for (int y = 0; y < side; y += square) {
        // Even rows start one square in, odd rows at the edge: with a side of 23, the first row
        // paints x 8 to 15, the second from 0 and from 16, cut off at the border.
        for (int x = (y / square) % 2 ? 0 : square; x < side; x += 2 * square)
            painter.fillRect(x, y, square, square, QColor(220, 220, 220));
    }
    return picture;
}

QString nameOf(const QObject *object)
{
    return object ? object->property(kIconProperty).toString() : QString();
}

} // namespace ToolIcons

} // namespace ZB
