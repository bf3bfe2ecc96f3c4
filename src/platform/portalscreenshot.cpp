#include "platform/portalscreenshot.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace platform {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The Request object's path the portal documents for a handle_token: the sender's unique name
// without its ':' and with '.' as '_'. Subscribing to it before the call means a Response that
// comes at once is not missed.
QString RequestPath(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

} // namespace

PortalScreenshot::PortalScreenshot(QObject *parent)
    : QObject(parent)
{
}

PortalScreenshot::~PortalScreenshot()
{
    Unsubscribe();
}

bool PortalScreenshot::IsOurTemporaryFile(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile() || file.isSymLink() || file.ownerId() != uint(::getuid()))
        return false;
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    const QString canonical = file.canonicalFilePath();
    return !temp.isEmpty() && !canonical.isEmpty() && canonical.startsWith(temp + QLatin1Char('/'));
}

bool PortalScreenshot::Request(const QString &parentWindow)
{
    if (m_busy)
        return false;
    m_busy = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Answered later, as every answer is.
        QTimer::singleShot(0, this, [this] { Finish(QImage(), QStringLiteral("no session bus")); });
        return true;
    }
    const QString token = QStringLiteral("telarix%1").arg(QRandomGenerator::global()->generate());
    Subscribe(RequestPath(bus, token));

    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("modal"), false},
                              {QStringLiteral("interactive"), false}};
    call << parentWindow << options;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &PortalScreenshot::OnCallFinished);
    return true;
}

void PortalScreenshot::OnCallFinished(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    if (!m_busy)
        return;
    QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        Finish(QImage(), QStringLiteral("the Screenshot portal answered %1: %2")
                             .arg(reply.error().name(), reply.error().message()));
        return;
    }
    // A portal older than handle_token names another Request object.
    const QString path = reply.value().path();
    if (path != m_requestPath)
        Subscribe(path);
}

void PortalScreenshot::Subscribe(const QString &path)
{
    Unsubscribe();
    m_requestPath = path;
    QDBusConnection::sessionBus().connect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), this,
                                          SLOT(OnResponse(uint, QVariantMap)));
}

void PortalScreenshot::Unsubscribe()
{
    if (m_requestPath.isEmpty())
        return;
    QDBusConnection::sessionBus().disconnect(kPortalService, m_requestPath, kRequestInterface,
                                             QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
    m_requestPath.clear();
}

void PortalScreenshot::OnResponse(uint response, const QVariantMap &results)
{
    if (!m_busy)
        return;
    if (response != 0) {
        // 1: the user cancelled the desktop's dialog; 2: the portal ended the request otherwise.
        Finish(QImage(), response == 1 ? QStringLiteral("the screenshot was refused")
                                       : QStringLiteral("the Screenshot portal ended the request (%1)").arg(response));
        return;
    }
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) {
        Finish(QImage(), QStringLiteral("the Screenshot portal named no local file"));
        return;
    }
    const QString path = uri.toLocalFile();
    const QImage picture(path);
    if (IsOurTemporaryFile(path))
        QFile::remove(path);
    if (picture.isNull()) {
        Finish(QImage(), QStringLiteral("the screenshot file cannot be read"));
        return;
    }
    Finish(picture, QString());
}

void PortalScreenshot::Finish(const QImage &picture, const QString &reason)
{
    Unsubscribe();
    m_busy = false;
    if (picture.isNull())
        Q_EMIT SignalFailed(reason);
    else
        Q_EMIT SignalPicture(picture);
}

} // namespace platform
