#pragma once

// The building blocks of the whiteboard's tool bars: a checkable tool button that stands for a
// drawing tool and a menu action that stands for a style, each carrying its number; and the
// icons they show, looked up by the whiteboard's resource names.
//
// Threads: the GUI thread only.

#include <QAction>
#include <QIcon>
#include <QToolButton>

class QActionGroup;

namespace ZB {

// A style or kind in a tool's drop-down menu; value is an Item::EItemStyle.
class ToolBarAction : public QAction
{
    Q_OBJECT

public:
    // The text serves as the tool tip too.
    ToolBarAction(const QIcon &icon, const QString &text, int value, QObject *parent, bool checkable);

    const int value;
};

// A tool of a tool bar; value is an Item::EItem. Always checkable; icon only.
class ToolBarButton : public QToolButton
{
    Q_OBJECT

public:
    ToolBarButton(const QIcon &icon, const QString &toolTip, int value, QWidget *parent);

    // The style the button stands for now: the checked action of the group of its first style
    // action; -1 (and found false) for a button without one.
    int checkedStyle(bool *found = nullptr) const;

    const int value;
};

// One entry of a tool's drop-down menu.
struct ToolChoice
{
    int value;        // Item::EItemStyle
    QString text;     // translated; also the tool tip
    QString iconName; // resource name; empty for none
};

// Adds the choices to a new exclusive group (a child of groupParent) and to the button's
// press-and-hold menu, the first one checked.
QActionGroup *addChoiceMenu(QObject *groupParent, ToolBarButton *button, const QList<ToolChoice> &choices);

// What a menu choice does to the buttons showing it: the action's picture (when it has one)
// becomes the button's, and the button is checked. Returns the buttons, for their signals.
QList<ToolBarButton *> showChoice(QAction *action);

namespace ToolIcons {

// The icon of a resource name under ":/wb/Resources/" (for example "ellipse-filled.png"): the
// picture when the resources hold it, otherwise the desktop theme's icon for the same meaning.
QIcon icon(const QString &resourceName);
// Sets the icon and records its resource name in the "wbIcon" property, which tells which
// picture a button or action shows (QIcon itself does not keep the name).
void set(QAction *action, const QString &resourceName);
void set(QAbstractButton *button, const QString &resourceName);
// The resource name last set through set(); empty when none.
QString nameOf(const QObject *object);
// The sign of "no fill" (the whiteboard's own picture, drawn rather than looked up): a faint
// grey-and-white checkerboard of 8-pixel squares, side by side pixels.
QPixmap noFillPicture(int side);

} // namespace ToolIcons

} // namespace ZB
