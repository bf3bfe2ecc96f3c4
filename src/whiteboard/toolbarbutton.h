#pragma once

// The building blocks of the whiteboard's tool bars: a checkable tool button that stands for a
// drawing tool and a menu action that stands for a style, each carrying its number; and the
// icons they show, looked up by the whiteboard's resource names.
//
// Threads: the GUI thread only.

#include <QAction>
#include <QIcon>
#include <QToolButton>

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

    const int value;
};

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

} // namespace ToolIcons

} // namespace ZB
