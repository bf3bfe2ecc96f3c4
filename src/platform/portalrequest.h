#pragma once

// One call of a desktop portal method that answers through a Request object
// (org.freedesktop.portal.Request): the method returns the Request's object path at once, and
// the portal's answer - after its dialog, which may take as long as the user wants - comes
// later as that Request's Response signal (code 0 granted, 1 cancelled by the user, 2 ended
// otherwise, with the method's results).
//
// Send puts a fresh handle_token into the call's options and listens on the Request path the
// portal documents for it (made from the connection's unique name) before the call goes out,
// so a Response that comes at once is not missed; a portal older than handle_token names
// another path in its reply, and that one is listened on instead. The outcome is delivered
// exactly once, never from within Send: the Response's code and results, or the call's error.
// Nothing waits: a Response that never comes leaves the request listening until its owner
// cancels it or goes.
//
// The request is a child of its owner, so it goes with it; once it went (or was cancelled)
// its callback is never called. It deletes itself after delivering the outcome.
//
// Threads: the owner's thread, which must run an event loop.

#include <QDBusConnection>
#include <QDBusError>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class QDBusPendingCallWatcher;

namespace platform {

// The desktop portal's bus name and the object that offers all its interfaces.
inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalObject = QStringLiteral("/org/freedesktop/portal/desktop");

struct PortalResponse
{
    // Set when the call itself failed (no portal, no such interface or method, a refusal of the
    // call); no Response follows then and code and results mean nothing.
    QDBusError error;
    uint code = 2;
    QVariantMap results;

    bool CallFailed() const { return error.isValid(); }
};

class PortalRequest : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const PortalResponse &response)>;

    // Calls method of interface on the portal (org.freedesktop.portal.Desktop at
    // /org/freedesktop/portal/desktop) with arguments and then options, into which the handle
    // token is put. The returned request belongs to owner (non-null); keep it only in a
    // QPointer, to Cancel it.
    static PortalRequest *Send(const QDBusConnection &bus, const QString &interface, const QString &method,
                               QList<QVariant> arguments, QVariantMap options, QObject *owner, Callback callback);

    // A token for a portal's *_handle_token option: unique within this process, and the random
    // part keeps two processes on one bus apart as well. Only [A-Za-z0-9_], as a path element
    // must be.
    static QString NewToken();

    // The Request path the portal documents for token and the connection's unique name: the
    // name without its ':' and with '.' as '_'.
    static QString ExpectedPath(const QDBusConnection &bus, const QString &token);

    // Stops listening and, where the portal has not answered yet, closes the Request on the desktop
    // (Request.Close), which takes its dialog away; the callback is not called. The request
    // deletes itself later.
    void Cancel();

    ~PortalRequest() override;

private Q_SLOTS:
    void OnResponse(uint code, const QVariantMap &results);

private:
    PortalRequest(const QDBusConnection &bus, QObject *owner, Callback callback);

    void Listen(const QString &path);
    void StopListening();
    void OnCallFinished(QDBusPendingCallWatcher *watcher);
    void Deliver(const PortalResponse &response);

    QDBusConnection m_bus;
    Callback m_callback;
    QString m_path;
};

} // namespace platform
