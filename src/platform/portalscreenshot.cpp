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
    if (!file.isFile() || file.isSymLink() || file.ownerId() != uint(::getuid()))
        return false;
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    const QString canonical = file.canonicalFilePath();
    return !temp.isEmpty() && !canonical.isEmpty() && canonical.startsWith(temp + QLatin1Char('/'));
}

bool PortalScreenshot::IsMadeSince(const QString &path, const QDateTime &requestSent)
{
    const QFileInfo file(path);
    if (!requestSent.isValid() || !file.isFile() || file.isSymLink() || file.ownerId() != uint(::getuid()))
        return false;
    const QDateTime earliest = requestSent.addSecs(-1);
    const QDateTime born = file.birthTime();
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
    const QVariantMap options{{QStringLiteral("modal"), false}, {QStringLiteral("interactive"), false}};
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
        // 1: the user cancelled the desktop's dialog; 2: the portal ended the request otherwise.
        Finish(QImage(), answer.code == 1
                             ? QStringLiteral("the screenshot was refused")
                             : QStringLiteral("the Screenshot portal ended the request (%1)").arg(answer.code));
        return;
    }
    const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) {
        Finish(QImage(), QStringLiteral("the Screenshot portal named no local file"));
        return;
    }
    const QString path = uri.toLocalFile();
    const QImage picture(path);
    if (IsOurTemporaryFile(path) || IsMadeSince(path, m_sent))
        QFile::remove(path);
    if (picture.isNull()) {
        Finish(QImage(), QStringLiteral("the screenshot file cannot be read"));
        return;
    }
    Finish(picture, QString());
}

void PortalScreenshot::Finish(const QImage &picture, const QString &reason)
{
    if (m_request)
        m_request->Cancel();
    m_busy = false;
    if (picture.isNull())
        Q_EMIT SignalFailed(reason);
    else
        Q_EMIT SignalPicture(picture);
}

} // namespace platform
