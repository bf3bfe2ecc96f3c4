/*
 * Provides toolbar buttons with menus of exclusive choices, and finds their pictures by resource
 * name. addChoiceMenu ties each choice to a group, a button and its menu; checkedStyle later reads
 * the chosen value back through the group, and showChoice copies a choice's picture to the buttons
 * that carry it. That copy works because ToolIcons::set stores the resource name on the object as
 * a property, which nameOf reads. A picture comes from the whiteboard's own icons, else from the
 * desktop theme, else it is drawn here.
 */
#include "whiteboard/tools/toolbarbutton.h"

#include "foundation/accessibility.h"
#include "whiteboard/tools/wbicons.h"

#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QHash>
#include <QPainterPath>

#include <cmath>

namespace ZB {

// In the initialiser the outer value is the member and the inner one the parameter. It is the
// number that checkedStyle returns while this action is the checked one.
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
    // An icon given directly leaves no resource name on the button, so nameOf returns an empty
    // string for it until ToolIcons::set is used.
    setIcon(icon);
    SetToolTipAndName(this, toolTip);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// Finds the first ToolBarAction on the button and returns the value of the checked action in its
// group. With values 0, 1 and 2 and the second one checked, the result is 1. The result is -1 when
// there is no such action, no group or nothing checked; found tells this apart from a choice whose
// value is -1.
int ToolBarButton::checkedStyle(bool *found) const
{
    if (found)
        *found = false;
    const QList<QAction *> all = actions();
    for (QAction *action : all) {
        if (!qobject_cast<ToolBarAction *>(action))
            continue;
        QActionGroup *group = action->actionGroup();
        auto *checked = group ? qobject_cast<ToolBarAction *>(group->checkedAction()) : nullptr;
        // The search ends here instead of trying later actions, so the first ToolBarAction's group
        // alone decides, even if the button carries several groups.
        if (!checked)
            return -1;
        if (found)
            *found = true;
        return checked->value;
    }
    return -1;
}

// Ownership runs in a chain: groupParent owns the group and the group owns the actions. The button
// and its menu merely show them, so groupParent should live as long as the choices are needed.
QActionGroup *addChoiceMenu(QObject *groupParent, ToolBarButton *button, const QList<ToolChoice> &choices)
{
    auto *group = new QActionGroup(groupParent);
    group->setExclusive(true);
    // A button that already has a menu keeps it, together with its popup mode, and the new choices
    // are added at the end.
    if (!button->menu()) {
        button->setMenu(new QMenu(button));
        button->setPopupMode(QToolButton::DelayedPopup);
    }
    for (const ToolChoice &choice : choices) {
        auto *action = new ToolBarAction(QIcon(), choice.text, choice.value, group, true);
        if (!choice.iconName.isEmpty())
            ToolIcons::set(action, choice.iconName);
        group->addAction(action);
        // Adding the action to the button as well as to its menu is what lets checkedStyle find it
        // among the button's actions and showChoice find the button from the action.
        button->addAction(action);
        button->menu()->addAction(action);
    }
    // A non-empty group thus starts with a choice, so checkedStyle has a value before the user
    // picks one. This emits no triggered signal and leaves the button's own picture as it was. An
    // empty list gives a group with nothing checked.
    if (!group->actions().isEmpty())
        group->actions().constFirst()->setChecked(true);
    return group;
}

QList<ToolBarButton *> showChoice(QAction *action)
{
    QList<ToolBarButton *> buttons;
    // These are the objects the action was added to, among them its menu, which the cast below
    // filters out. An action may sit on several buttons, hence the list as result.
    const QList<QObject *> shown = action->associatedObjects();
    for (QObject *object : shown) {
        auto *button = qobject_cast<ToolBarButton *>(object);
        if (!button)
            continue;
        const QString iconName = ToolIcons::nameOf(action);
        // A choice without a recorded picture name leaves the button's present picture in place,
        // though the button is still checked.
        if (!iconName.isEmpty())
            ToolIcons::set(button, iconName);
        button->setChecked(true);
        buttons << button;
    }
    return buttons;
}

namespace ToolIcons {

namespace {

// The text toolbar sets this property by its literal name on the highlighter swatch, so a new name
// has to be changed there too.
const char *const kIconProperty = "wbIcon";

// Freedesktop icon names standing in for the tool pictures we do not draw ourselves; the key
// is the resource name without its style suffix.
QString themeName(const QString &resourceName)
{
    // Built once, on the first call. The table also decides what icon() can draw: a name missing
    // here gives an empty theme name, and icon() then returns an empty icon without drawing.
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
    for (const char *suffix : {"-outline", "-filled", "-solid", "-rectangle"}) {
        // A suffix is cut off only if the rest is in the table: "ellipse-filled" becomes "ellipse"
        // and then "draw-ellipse", while an unknown stem stays whole and is not found. The
        // outline, filled and solid forms therefore share one theme icon.
        if (stem.endsWith(QLatin1String(suffix)) && table.contains(stem.left(stem.size() - int(qstrlen(suffix))))) {
            stem.chop(int(qstrlen(suffix)));
            break;
        }
    }
    return table.value(stem);
}

// A regular polygon of the given number of sides around the picture's centre, a corner up.
QPolygonF regularPolygon(int sides, const QRectF &box)
{
    QPolygonF polygon;
    const QPointF centre = box.center();
    const double radius = box.width() / 2;
    for (int i = 0; i < sides; ++i) {
        // The y axis points down, so starting at minus a quarter turn puts the first corner on
        // top. For 4 sides in a 36 wide box centred on (24, 24) the corners are (24, 6), (42, 24),
        // (24, 42) and (6, 24), a diamond.
        const double angle = -M_PI / 2 + 2 * M_PI * i / sides;
        polygon << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return polygon;
}

int polygonSides(const QString &stem)
{
    // The order carries the meaning: the index plus 3 is the number of sides, so "hexagon" at
    // index 3 gives 6. The loop limit must match the length of the list.
    static const char *const names[] = {"triangle", "square", "pentagon", "hexagon", "heptagon", "octagon"};
    for (int i = 0; i < 6; ++i)
        if (stem == QLatin1String(names[i]))
            return i + 3;
    // A polygon with a free number of sides is pictured as a pentagon. A result of 0 means no
    // polygon, and drawnIcon then goes on to its other shapes.
    if (stem == QLatin1String("ngon"))
        return 5;
    return stem == QLatin1String("gateway") ? 4 : 0;
}

// The picture of a tool for desktops whose theme has none: the tool's shape in its style.
QIcon drawnIcon(const QString &resourceName)
{
    QString stem = resourceName;
    stem.remove(QStringLiteral(".png"));
    // The style decides the fill: none, the light fill of "filled", or the pen's colour.
    QBrush fill(Qt::NoBrush);
    // Unlike themeName this does not cut "-rectangle", because "highlighter-rectangle" has a shape
    // of its own further down.
    for (const char *suffix : {"-outline", "-filled", "-solid"}) {
        if (!stem.endsWith(QLatin1String(suffix)))
            continue;
        stem.chop(int(qstrlen(suffix)));
        if (qstrcmp(suffix, "-filled") == 0)
            fill = QBrush(QColor(190, 190, 190));
        else if (qstrcmp(suffix, "-solid") == 0)
            fill = QBrush(Qt::black);
        break;
    }
    constexpr int side = 48;
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    // The shapes keep 6 pixels from the edge, from 6 to 42, so that thick pen strokes are not cut
    // off at the border.
    const QRectF box(6, 6, side - 12, side - 12);
    QPainterPath arrowHead;
    // The tip is at (42, 42) and the other corners at (28, 38) and (38, 28), mirrored about the
    // diagonal on which the arrow's line runs.
    arrowHead.moveTo(box.bottomRight());
    arrowHead.lineTo(box.right() - 14, box.bottom() - 4);
    arrowHead.lineTo(box.right() - 4, box.bottom() - 14);
    arrowHead.closeSubpath();
    if (const int sides = polygonSides(stem)) {
        // Both the square and the gateway have 4 sides. The square is drawn upright, 32 pixels
        // wide, while the gateway takes the diamond from regularPolygon.
        painter.drawPolygon(sides == 4 && stem != QLatin1String("gateway") ? QPolygonF(box.adjusted(2, 2, -2, -2))
                                                                              : regularPolygon(sides, box));
    } else if (stem == QLatin1String("select")) {
        // A mouse pointer.
        painter.setBrush(Qt::black);
        painter.drawPolygon(QPolygonF({QPointF(14, 6), QPointF(14, 38), QPointF(22, 30), QPointF(28, 42),
                                       QPointF(33, 40), QPointF(27, 28), QPointF(38, 28)}));
    } else if (stem == QLatin1String("ellipse") || stem == QLatin1String("event")) {
        painter.drawEllipse(stem == QLatin1String("event") ? box : box.adjusted(0, 6, 0, -6));
    } else if (stem == QLatin1String("rectangle") || stem == QLatin1String("activity")
               || stem == QLatin1String("artefact")) {
        // A horizontal radius of 0 makes Qt draw plain corners, whatever the vertical one is, so
        // of the three only "activity" is rounded.
        painter.drawRoundedRect(box.adjusted(0, 6, 0, -6), stem == QLatin1String("activity") ? 8 : 0, 8);
    } else if (stem == QLatin1String("freehand")) {
        QPainterPath path(QPointF(8, 30));
        path.cubicTo(4, 6, 30, 2, 38, 14);
        path.cubicTo(46, 26, 30, 24, 34, 36);
        // The last curve ends where the path began, at (8, 30), so the filled and solid styles
        // fill a closed loop.
        path.cubicTo(36, 44, 12, 46, 8, 30);
        painter.drawPath(path);
    } else if (stem == QLatin1String("line")) {
        painter.drawLine(box.bottomLeft(), box.topRight());
    } else if (stem == QLatin1String("arrow") || stem == QLatin1String("connector")) {
        painter.drawLine(box.topLeft(), box.bottomRight());
        // The head is solid black in each style, so the brush chosen from the suffix is replaced
        // after the line is drawn.
        painter.setBrush(Qt::black);
        painter.drawPath(arrowHead);
    } else if (stem == QLatin1String("brush") || stem == QLatin1String("highlighter")) {
        const bool marker = stem == QLatin1String("highlighter");
        painter.setPen(QPen(marker ? QColor(240, 200, 0, 200) : QColor(Qt::black), marker ? 10 : 6, Qt::SolidLine,
                            Qt::RoundCap));
        // The stroke is an open path, and with a brush set Qt would fill the area between the
        // curve and its closing line.
        painter.setBrush(Qt::NoBrush);
        QPainterPath path(QPointF(8, 36));
        path.cubicTo(16, 4, 28, 44, 40, 12);
        painter.drawPath(path);
    } else if (stem == QLatin1String("highlighter-rectangle")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(240, 200, 0, 200));
        painter.drawRect(box.adjusted(0, 8, 0, -8));
    } else if (stem == QLatin1String("font-wb")) {
        // A capital T, drawn rather than set in a font the desktop may lack.
        painter.setPen(QPen(Qt::black, 6, Qt::SolidLine, Qt::SquareCap));
        painter.drawLine(QPointF(10, 10), QPointF(38, 10));
        painter.drawLine(QPointF(24, 10), QPointF(24, 40));
    } else if (stem == QLatin1String("add-image")) {
        // A framed landscape: a hill and the sun.
        painter.drawRect(box.adjusted(0, 4, 0, -4));
        painter.drawPolyline(QPolygonF({QPointF(8, 36), QPointF(20, 22), QPointF(28, 30), QPointF(34, 24), QPointF(40, 36)}));
        painter.drawEllipse(QPointF(15, 16), 3, 3);
    } else if (stem == QLatin1String("camera2")) {
        painter.drawRoundedRect(box.adjusted(0, 8, 0, -4), 4, 4);
        painter.drawEllipse(QPointF(24, 29), 7, 7);
        painter.drawRect(QRectF(16, 9, 12, 5));
    } else if (stem == QLatin1String("exit-wb")) {
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.bottomLeft(), box.topRight());
    } else {
        // Anything else (saving): a disk, never an empty button.
        painter.drawRect(box);
        painter.drawRect(QRectF(14, 6, 20, 12));
        painter.drawRect(QRectF(12, 28, 24, 14));
    }
    // Painting must end before the picture is handed to the icon, since a pixmap should not be
    // copied while a painter is active on it.
    painter.end();
    return QIcon(picture);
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
    if (name.isEmpty())
        return QIcon();
    // Asking first matters because fromTheme gives an empty icon for a missing name. For example
    // "triangle-solid.png", if neither the table nor the theme has it, ends as a triangle filled
    // with black.
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    // Desktop themes seldom have drawing tools (the free one the setup installs has none): the
    // tools are drawn here rather than left as blank buttons.
    return drawnIcon(resourceName);
}

void set(QAction *action, const QString &resourceName)
{
    action->setIcon(icon(resourceName));
    // The full name is kept, even when no icon was found, so what nameOf returns can be passed to
    // set again for another object.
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
        // Even rows start one square in and odd rows at the edge, which gives the chequered
        // pattern. With side 20 the grey squares start at x = 8 in the first row and at 0 and 16
        // in the second, where the last one is clipped to 4 pixels.
        for (int x = (y / square) % 2 ? 0 : square; x < side; x += 2 * square)
            painter.fillRect(x, y, square, square, QColor(220, 220, 220));
    }
    return picture;
}

QString nameOf(const QObject *object)
{
    // An object without the property gives an empty string, the same as null, and showChoice takes
    // that as no picture to copy.
    return object ? object->property(kIconProperty).toString() : QString();
}

} // namespace ToolIcons

} // namespace ZB
