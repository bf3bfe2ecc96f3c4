/*
 * Fetches one picture at a time and reports it by signal. Request marks the object busy, notes the
 * time and sends the call; OnAnswer tells a failed call, a refusal and a named file apart, and
 * loads the file. Each outcome passes through Finish, which frees the object before it signals.
 * m_interactive outlasts a single request: a refusal sets it and nothing here resets it.
 */
#include "platform/portalscreenshot.h"

#include "platform/portalrequest.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace platform {

PortalScreenshot::PortalScreenshot(QObject *parent)
    : QObject(parent)
{
}

// A request still under way goes with this object, as its child.
PortalScreenshot::~PortalScreenshot() = default;

bool PortalScreenshot::IsOurTemporaryFile(const QString &path)
{
    const QFileInfo file(path);
    // isFile follows links and would accept a link to a regular file, hence the separate isSymLink
    // test.
    if (!file.isFile() || file.isSymLink() || file.ownerId() != uint(::getuid()))
        return false;
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    const QString canonical = file.canonicalFilePath();
    // Both paths are canonical, so a temporary folder reached through a link still matches. The
    // added slash keeps /tmpfoo/a.png from counting as inside /tmp. A folder that does not exist
    // gives an empty temp, and without the isEmpty test the prefix would be a bare slash that fits
    // every absolute path.
    return !temp.isEmpty() && !canonical.isEmpty() && canonical.startsWith(temp + QLatin1Char('/'));
}

bool PortalScreenshot::IsMadeSince(const QString &path, const QDateTime &requestSent)
{
    const QFileInfo file(path);
    if (!requestSent.isValid() || !file.isFile() || file.isSymLink() || file.ownerId() != uint(::getuid()))
        return false;
    // For a request sent at 12:00:05.700 the limit is 12:00:04.700, so a new file whose time was
    // rounded down to 12:00:05 still passes.
    const QDateTime earliest = requestSent.addSecs(-1);
    const QDateTime born = file.birthTime();
    // An unknown birth time is invalid and skips this test; the last change then decides alone.
    if (born.isValid() && born < earliest)
        return false;
    // Also where a birth time is known: a file that was there before and only written over
    // holds a picture the user may have kept.
    const QDateTime changed = file.lastModified();
    return changed.isValid() && changed >= earliest;
}

bool PortalScreenshot::Request(const QString &parentWindow)
{
    if (m_busy)
        return false;
    m_busy = true;
    m_sent = QDateTime::currentDateTimeUtc();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Answered later, as every answer is.
        QTimer::singleShot(0, this, [this] { Finish(QImage(), QStringLiteral("no session bus")); });
        return true;
    }
    const QVariantMap options{{QStringLiteral("modal"), false}, {QStringLiteral("interactive"), m_interactive}};
    m_request = PortalRequest::Send(bus, QStringLiteral("org.freedesktop.portal.Screenshot"),
                                    QStringLiteral("Screenshot"), {parentWindow}, options, this,
                                    [this](const PortalResponse &answer) { OnAnswer(answer); });
    return true;
}

void PortalScreenshot::OnAnswer(const PortalResponse &answer)
{
    if (answer.CallFailed()) {
        Finish(QImage(), QStringLiteral("the Screenshot portal answered %1: %2")
                             .arg(answer.error.name(), answer.error.message()));
        return;
    }
    if (answer.code != 0) {
        // 1: cancelled (by the user in the desktop's dialog, or by the desktop without one); 2: the
        // portal ended the request otherwise (GNOME so answers a permission the user denied).
        const bool interactive = m_interactive;
        // The old value was copied first, because the message describes how this request was asked
        // while the flag already stands for the next one.
        m_interactive = true;
        Finish(QImage(),
               QStringLiteral("the Screenshot portal answered %1 to a request %2; the next one asks with the desktop's "
                              "dialog")
                   .arg(answer.code == 1 ? QStringLiteral("\"cancelled\" (1)")
                                         : QStringLiteral("\"ended\" (%1)").arg(answer.code),
                        interactive ? QStringLiteral("with a dialog") : QStringLiteral("without a dialog")),
               true);
        return;
    }
    const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
    // An answer without a uri ends here too: the missing value becomes an empty URL, which is not
    // a local file.
    if (!uri.isLocalFile()) {
        Finish(QImage(), QStringLiteral("the Screenshot portal named no local file"));
        return;
    }
    const QString path = uri.toLocalFile();
    const QImage picture(path);
    // The picture is already in memory, so the file can go. This comes before the isNull test, so
    // a file that passes either check is removed even if it could not be decoded.
    if (IsOurTemporaryFile(path) || IsMadeSince(path, m_sent))
        QFile::remove(path);
    if (picture.isNull()) {
        Finish(QImage(), QStringLiteral("the screenshot file cannot be read"));
        return;
    }
    Finish(picture, QString());
}

void PortalScreenshot::Finish(const QImage &picture, const QString &reason, bool refused)
{
    // After an answer the request has already stopped listening and given up its callback, so
    // Cancel sends no Close then.
    if (m_request)
        m_request->Cancel();
    // Cleared before the signals, so that a slot connected to them can call Request again at once.
    m_busy = false;
    if (picture.isNull())
        Q_EMIT SignalFailed(reason, refused);
    else
        Q_EMIT SignalPicture(picture);
}

} // namespace platform
