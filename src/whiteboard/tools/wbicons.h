#pragma once

// The whiteboard's pictures by their resource names (":/wb/Resources/<file>"). A picture we
// ship under that name is used as it is; the others come from the desktop's icon theme through
// one table from the resource file name to a freedesktop icon name.
//
// Threads: the GUI thread only.

#include <QIcon>
#include <QString>

namespace ZB {

// The full resource path of a picture file name ("pause.png" -> ":/wb/Resources/pause.png").
QString wbResourcePath(const QString &fileName);
// The icon for a resource file name or full resource path; a null icon for an unknown name.
QIcon wbIcon(const QString &fileName);
// The theme name the table gives a resource file name; empty when it has none.
QString wbThemeIconName(const QString &fileName);

} // namespace ZB
