/*
 * Finds a picture in three steps: the path is cut to its bare file name, the table turns that into
 * an icon name, and the icon themes are searched for it. A name the table lacks and an icon no
 * theme has both end in loading the path as given. ThemePixmap goes through ThemeIcon, which sets
 * the themes up before its first search, so callers need no start-up call of their own.
 */
#include "foundation/themeicons.h"

#include <QHash>
#include <QStandardPaths>

namespace {

const QString kPrefix = QStringLiteral(":/Images/Resources/");

// Built on the first call and shared afterwards. Keys are bare file names compared with case, so
// "go.PNG" is found only in that spelling. Several keys may share one icon, as headset.png and
// user_headset.png do, so an icon name does not lead back to a single resource.
const QHash<QString, QString>& Table()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("headset.png"), QStringLiteral("audio-headset")},
        {QStringLiteral("user_headset.png"), QStringLiteral("audio-headset")},
        {QStringLiteral("scroll_add.png"), QStringLiteral("video-display")},
        {QStringLiteral("scroll_pause.png"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("scroll_run.png"), QStringLiteral("media-playback-start")},
        {QStringLiteral("scroll_view.png"), QStringLiteral("video-display")},
        {QStringLiteral("console_network.png"), QStringLiteral("video-display")},
        {QStringLiteral("magician.png"), QStringLiteral("call-start")},
        {QStringLiteral("businessman_add.png"), QStringLiteral("contact-new")},
        {QStringLiteral("users1.png"), QStringLiteral("system-users")},
        {QStringLiteral("users3.png"), QStringLiteral("system-users")},
        {QStringLiteral("window_new.png"), QStringLiteral("window-new")},
        {QStringLiteral("lock_open.png"), QStringLiteral("changes-allow")},
        {QStringLiteral("lock.png"), QStringLiteral("changes-prevent")},
        {QStringLiteral("hand_offer.png"), QStringLiteral("object-select")},
        {QStringLiteral("hand_stop.png"), QStringLiteral("action-unavailable")},
        {QStringLiteral("microphone2.png"), QStringLiteral("microphone-sensitivity-high")},
        {QStringLiteral("microphone2_off.png"), QStringLiteral("microphone-sensitivity-muted")},
        {QStringLiteral("error.png"), QStringLiteral("call-stop")},
        {QStringLiteral("stop.png"), QStringLiteral("process-stop")},
        {QStringLiteral("gears.png"), QStringLiteral("preferences-system")},
        {QStringLiteral("client_network.png"), QStringLiteral("network-wired")},
        {QStringLiteral("mailbox_full.png"), QStringLiteral("mail-unread")},
        {QStringLiteral("mailbox_empty.png"), QStringLiteral("mail-read")},
        {QStringLiteral("videocamera.png"), QStringLiteral("media-record")},
        {QStringLiteral("movie.png"), QStringLiteral("video-x-generic")},
        {QStringLiteral("recycle.png"), QStringLiteral("view-refresh")},
        {QStringLiteral("monitor_brush2.png"), QStringLiteral("applications-graphics")},
        {QStringLiteral("disk_blue.png"), QStringLiteral("document-save")},
        {QStringLiteral("help.png"), QStringLiteral("help-browser")},
        {QStringLiteral("info.png"), QStringLiteral("dialog-information")},
        {QStringLiteral("key_small.png"), QStringLiteral("channel-secure")},
        {QStringLiteral("loudspeaker.png"), QStringLiteral("audio-speakers")},
        {QStringLiteral("mobilephone1.png"), QStringLiteral("phone")},
        {QStringLiteral("remotecontrol.png"), QStringLiteral("input-mouse")},
        {QStringLiteral("server_information.png"), QStringLiteral("network-server")},
        {QStringLiteral("message.png"), QStringLiteral("mail-message-new")},
        {QStringLiteral("document_certificate.png"), QStringLiteral("application-certificate")},
        {QStringLiteral("fit_to_size.png"), QStringLiteral("zoom-fit-best")},
        {QStringLiteral("lightbulb_on.png"), QStringLiteral("help-about")},
        {QStringLiteral("monitor_support.png"), QStringLiteral("preferences-desktop-remote-desktop")},
        {QStringLiteral("scroll.png"), QStringLiteral("x-office-presentation")},
        {QStringLiteral("user1_telephone.png"), QStringLiteral("call-start")},
        {QStringLiteral("user1_telephone_not.png"), QStringLiteral("call-stop")},
        {QStringLiteral("window_gear.png"), QStringLiteral("preferences-system")},
        {QStringLiteral("window_gear_support.png"), QStringLiteral("help-contents")},
        {QStringLiteral("navigate_down.png"), QStringLiteral("go-down")},
        {QStringLiteral("go.PNG"), QStringLiteral("mail-send")},
        {QStringLiteral("navigate_down2.png"), QStringLiteral("go-down")},
        {QStringLiteral("navigate_up2.png"), QStringLiteral("go-up")},
        {QStringLiteral("copy.png"), QStringLiteral("edit-copy")},
        {QStringLiteral("lock_time.png"), QStringLiteral("emblem-synchronizing")},
        {QStringLiteral("all-muted.png"), QStringLiteral("microphone-disabled")},
        {QStringLiteral("all-unmuted.png"), QStringLiteral("audio-input-microphone")},
        {QStringLiteral("videocamera_run.png"), QStringLiteral("media-record")},
        {QStringLiteral("videocamera_stop.png"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("telephone.png"), QStringLiteral("phone")},
        {QStringLiteral("movie_view.png"), QStringLiteral("folder-videos")},
        {QStringLiteral("media_fast_forward.png"), QStringLiteral("media-seek-forward")},
        {QStringLiteral("media_rewind.png"), QStringLiteral("media-seek-backward")},
        {QStringLiteral("printer3.png"), QStringLiteral("document-print")},
        {QStringLiteral("font.png"), QStringLiteral("preferences-desktop-font")},
        {QStringLiteral("disk_blue_window.png"), QStringLiteral("document-save-as")},
        {QStringLiteral("freehand.png"), QStringLiteral("document-edit")},
        {QStringLiteral("delete2.png"), QStringLiteral("edit-delete")},
        {QStringLiteral("loudspeaker_off.png"), QStringLiteral("audio-volume-muted")},
        {QStringLiteral("film.png"), QStringLiteral("video-x-generic")},
    };
    return table;
}

// Takes a full path or a bare name: ":/Images/Resources/lock.png" and "lock.png" both give
// "lock.png". A path under another prefix comes back whole and so matches no key.
QString NameOf(const QString& resource)
{
    return resource.startsWith(kPrefix) ? resource.mid(kPrefix.size()) : resource;
}

} // namespace

QStringList ThemeIconResources()
{
    // A hash gives its keys in no fixed order, so they are sorted to keep the list the same from
    // run to run; the common prefix added afterwards does not disturb that order.
    QStringList names = Table().keys();
    names.sort();
    for (QString& name : names)
        name.prepend(kPrefix);
    return names;
}

QString ThemeIconName(const QString& resource)
{
    // A missing key yields an empty QString, which ThemeIcon takes as the sign to go straight to
    // the resource.
    return Table().value(NameOf(resource));
}

void InstallIconThemeFallback()
{
    // The work is done once per run: a theme or search path changed later is not looked at again.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const QString adwaita = QStringLiteral("Adwaita");
    // Only an unset or bare hicolor fallback gives way; another one already chosen stays.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(adwaita);
    // Platforms without a desktop (offscreen, bare X servers) search only Qt's own resources:
    // the system's icon folders are added so the installed theme can be found.
    QStringList paths = QIcon::themeSearchPaths();
    // Folders found are added behind the paths Qt already has, so those are searched first, and
    // one already listed is not added twice.
    for (const QString& dir :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
        if (!paths.contains(dir))
            paths.append(dir);
    }
    if (paths != QIcon::themeSearchPaths())
        QIcon::setThemeSearchPaths(paths);
    // Without a desktop (no theme, or only the bare hicolor) the installed theme is the theme.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(adwaita);
}

QIcon ThemeIcon(const QString& resource)
{
    const QString name = ThemeIconName(resource);
    if (!name.isEmpty()) {
        InstallIconThemeFallback();
        // hasThemeIcon also looks in the fallback theme, so a plain name found there wins over a
        // symbolic form in the user's own theme. For "lock.png" the names tried are
        // "changes-prevent" and then "changes-prevent-symbolic". The check comes first because
        // fromTheme gives a null icon for an unknown name, which would keep the resource below
        // from being used.
        for (const QString& candidate : {name, name + QStringLiteral("-symbolic")}) {
            if (QIcon::hasThemeIcon(candidate))
                return QIcon::fromTheme(candidate);
        }
    }
    // The path is used as it was passed, without the prefix being added, so a caller must give the
    // full resource path for this step to find the bundled picture.
    return QIcon(resource);
}

QPixmap ThemePixmap(const QString& resource, const QSize& size)
{
    // A default QSize (-1 by -1) or one with a zero side, such as 0 by 16, becomes 20 by 20. The
    // pixmap may come out smaller than asked when the icon has no picture that large.
    const QSize wanted = size.isValid() && !size.isEmpty() ? size : QSize(20, 20);
    return ThemeIcon(resource).pixmap(wanted);
}
