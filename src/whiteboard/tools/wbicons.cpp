/*
 * Turns a picture's resource name into an icon. wbIcon first tries the picture under the resource
 * path, then goes through the name table to an icon of the desktop theme, and gives a null icon
 * when the table has no entry. Directory parts are cut off before either lookup, so a bare file
 * name and a full resource path give the same result. The first call that needs the theme also
 * extends the application's icon search paths and may set its theme name, once per process.
 */
#include "whiteboard/tools/wbicons.h"

#include "whiteboard/model/resources.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>

namespace ZB {

namespace {

// Keys are bare file names, compared exactly and with case. Several of them share a theme icon
// (both rotate-right pictures give object-rotate-right), so the table cannot be read backwards. It
// is built on the first call and kept for the life of the process.
const QHash<QString, QString> &themeNames()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("filesavedisk.png"), QStringLiteral("document-save")},
        {QStringLiteral("filenew.png"), QStringLiteral("document-new")},
        {QStringLiteral("fileopen.png"), QStringLiteral("document-open")},
        {QStringLiteral("snap-to-grid.png"), QStringLiteral("snap-nodes-cusp")},
        {QStringLiteral("showgrid.png"), QStringLiteral("view-grid")},
        {QStringLiteral("rotate-right-45.png"), QStringLiteral("object-rotate-right")},
        {QStringLiteral("rotate-left-45.png"), QStringLiteral("object-rotate-left")},
        {QStringLiteral("rotate-right-90.png"), QStringLiteral("object-rotate-right")},
        {QStringLiteral("rotate-left-90.png"), QStringLiteral("object-rotate-left")},
        {QStringLiteral("rotate.png"), QStringLiteral("transform-rotate")},
        {QStringLiteral("mirror-horizontal.png"), QStringLiteral("object-flip-horizontal")},
        {QStringLiteral("mirror-vertical.png"), QStringLiteral("object-flip-vertical")},
        {QStringLiteral("bring-to-front.png"), QStringLiteral("go-top")},
        {QStringLiteral("send-to-back.png"), QStringLiteral("go-bottom")},
        {QStringLiteral("bring-forward.png"), QStringLiteral("go-up")},
        {QStringLiteral("send-backward.png"), QStringLiteral("go-down")},
        {QStringLiteral("zoom-out.png"), QStringLiteral("zoom-out")},
        {QStringLiteral("zoom-in.png"), QStringLiteral("zoom-in")},
        {QStringLiteral("scale-one-to-one.png"), QStringLiteral("zoom-original")},
        {QStringLiteral("actual-size.png"), QStringLiteral("zoom-original")},
        {QStringLiteral("undo.png"), QStringLiteral("edit-undo")},
        {QStringLiteral("redo.png"), QStringLiteral("edit-redo")},
        {QStringLiteral("cut.png"), QStringLiteral("edit-cut")},
        {QStringLiteral("copy-wb.png"), QStringLiteral("edit-copy")},
        {QStringLiteral("paste.png"), QStringLiteral("edit-paste")},
        {QStringLiteral("garbage.png"), QStringLiteral("edit-clear")},
        {QStringLiteral("play.png"), QStringLiteral("media-playback-start")},
        {QStringLiteral("play_disabled.png"), QStringLiteral("media-playback-start")},
        {QStringLiteral("pause.png"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("stop-wb.png"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("stop_disabled.png"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("take-presentation.png"), QStringLiteral("go-jump")},
        {QStringLiteral("hand_point4.png"), QStringLiteral("input-mouse")},
        {QStringLiteral("hand_point4_disabled.png"), QStringLiteral("input-mouse")},
        {QStringLiteral("switchArrow.png"), QStringLiteral("view-refresh")},
        {QStringLiteral("balckandwhite.png"), QStringLiteral("color-picker")},
        {QStringLiteral("bookmark-add.png"), QStringLiteral("bookmark-new")},
        {QStringLiteral("bookmark-remove.png"), QStringLiteral("edit-delete")},
        {QStringLiteral("text_bold.png"), QStringLiteral("format-text-bold")},
        {QStringLiteral("text_italics.png"), QStringLiteral("format-text-italic")},
        {QStringLiteral("text_underlined.png"), QStringLiteral("format-text-underline")},
        {QStringLiteral("text_strikethrough.png"), QStringLiteral("format-text-strikethrough")},
        {QStringLiteral("text_align_left.png"), QStringLiteral("format-justify-left")},
        {QStringLiteral("text_align_center.png"), QStringLiteral("format-justify-center")},
        {QStringLiteral("text_align_right.png"), QStringLiteral("format-justify-right")},
        {QStringLiteral("text_align_justified.png"), QStringLiteral("format-justify-fill")},
        {QStringLiteral("zorbeth-new-logo.png"), QStringLiteral("applications-graphics")},
    };
    return table;
}

QString baseName(const QString &fileName)
{
    // For ":/wb/Resources/pause.png" the last slash is at index 14, so the result starts at 15:
    // "pause.png". A name without a slash gives -1 and is returned unchanged.
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? fileName : fileName.mid(slash + 1);
}

} // namespace

QString wbResourcePath(const QString &fileName)
{
    // Because the directory is cut off first, a full resource path passed in comes out the same
    // and is not prefixed twice.
    return QStringLiteral(":/wb/Resources/") + baseName(fileName);
}

QString wbThemeIconName(const QString &fileName)
{
    // QHash::value returns an empty string for a missing key; wbIcon takes that as "no theme
    // icon".
    return themeNames().value(baseName(fileName));
}

QIcon wbIcon(const QString &fileName)
{
    // An empty name would otherwise become the bare resource directory and be tested as if it were
    // a picture.
    if (fileName.isEmpty())
        return QIcon();
    // Has to come before the existence test, which sees only resources that are already
    // registered.
    initWhiteboardResources();
    const QString path = wbResourcePath(fileName);
    if (QFile::exists(path))
        return QIcon(path);
    const QString theme = wbThemeIconName(fileName);
    if (theme.isEmpty())
        return QIcon();
    // Without a desktop theme (a bare X session, tests) the free theme the setup installs.
    static const bool fallback = [] {
        // New directories are appended and duplicates skipped, so the paths Qt already had keep
        // their priority.
        QStringList paths = QIcon::themeSearchPaths();
        const QStringList shared = QStandardPaths::locateAll(
            QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
            QStandardPaths::LocateDirectory);
        for (const QString &dir : shared)
            if (!paths.contains(dir))
                paths << dir;
        QIcon::setThemeSearchPaths(paths);
        // hicolor is the base theme that others fall back on, so it counts here as having no
        // theme. A desktop theme that is already set stays in force.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        // The value itself is not used: initialising the static is what runs the lambda once. A
        // theme set by the application later is therefore not overridden.
        return true;
    }();
    Q_UNUSED(fallback);
    // Newer themes ship many actions only in their symbolic form.
    if (!QIcon::hasThemeIcon(theme) && QIcon::hasThemeIcon(theme + QStringLiteral("-symbolic")))
        return QIcon::fromTheme(theme + QStringLiteral("-symbolic"));
    // Reached when the plain name exists or when neither form does; in the latter case the icon is
    // null.
    return QIcon::fromTheme(theme);
}

} // namespace ZB
