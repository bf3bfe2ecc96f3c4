#pragma once

// The program's pictures come from the desktop's icon theme: one table maps the resource names
// the windows use (":/Images/Resources/<name>") to freedesktop icon names. A name missing from
// the user's theme is looked up in the fallback theme installed with the program (Adwaita),
// first as written, then in its "-symbolic" form; only what no theme shows (the product's
// logo, the flags, the recorder's blinking record lights) is drawn by us and taken from the
// resources. Every window asks through ThemeIcon, so a name the table maps draws in all of them.
//
// GUI thread.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <QStringList>

// The resource names the table maps, sorted.
QStringList ThemeIconResources();
// The freedesktop name for a resource name, empty when the table has none.
QString ThemeIconName(const QString& resource);
// The icon for a resource name: the theme's when the table names one that a theme has,
// else the resource itself.
QIcon ThemeIcon(const QString& resource);
QPixmap ThemePixmap(const QString& resource, const QSize& size);
// Sets the fallback theme once (the user's own theme keeps precedence).
void InstallIconThemeFallback();
