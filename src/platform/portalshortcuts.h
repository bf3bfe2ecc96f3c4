#pragma once

// Global hot keys on a Wayland desktop through the desktop portal
// (org.freedesktop.portal.GlobalShortcuts): there no X client sees keys pressed in another
// program's window, so the desktop binds them for us and tells us when one is pressed.
//
// Asynchronous throughout, nothing waits on the GUI thread: Bind first asks for the
// interface's version property (an interface the portal does not offer has none), then
// CreateSession and BindShortcuts, each answered by its Request object's Response signal. The
// outcome is told exactly once, never from within Bind: SignalBound once the desktop bound at
// least one of the keys (as its answer lists them), SignalUnavailable otherwise (no session bus,
// no portal, no such interface, a refusal, an answer that bound nothing). After SignalBound, each
// press of a bound key is SignalActivated(id) with the id it was bound under, until the desktop
// closes the session: that is SignalUnavailable too, once. Where an application id is set, it is
// told to the portal's registry first (SetApplicationId). The session (a PortalSession, as
// every portal session of the program) is closed when the object goes.
//
// GUI thread only.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace platform {

class PortalRequest;
class PortalSession;
struct PortalResponse;

class PortalGlobalShortcuts : public QObject
{
    Q_OBJECT

public:
    struct Shortcut {
        QString id;
        QString description;      // shown by the desktop where the user sets its keys
        QString preferredTrigger; // as the XDG shortcuts format writes it: "SHIFT+F1"
    };

    explicit PortalGlobalShortcuts(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalGlobalShortcuts() override;

    // The application id (the name of its .desktop file without the ending) told to a portal
    // that asks a program outside a sandbox for one (org.freedesktop.host.portal.Registry): a
    // desktop files the keys under it, and without one may bind nothing. Set before Bind; the
    // portal takes it only as the connection's first call to it, so Bind sends it first.
    void SetApplicationId(const QString &id) { m_applicationId = id; }

    // Starts binding shortcuts; false (nothing sent) when called a second time.
    bool Bind(const QList<Shortcut> &shortcuts);
    bool IsBound() const { return m_step == Step::Bound; }
    // The ids the desktop said it bound (empty before SignalBound).
    QStringList BoundIds() const { return m_bound; }

Q_SIGNALS:
    void SignalBound();
    // reason: one line for the log.
    void SignalUnavailable(QString reason);
    void SignalActivated(QString id);

private Q_SLOTS:
    void OnActivated(const QDBusMessage &message);

private:
    enum class Step { Idle, Version, CreateSession, BindShortcuts, Bound, Failed };

    void Call(Step step, const QString &method, QList<QVariant> arguments, QVariantMap options);
    void OnAnswer(Step step, const QString &method, const PortalResponse &answer);
    void Fail(const QString &reason);
    void AskVersion();

    QDBusConnection m_bus;
    Step m_step = Step::Idle;
    QList<Shortcut> m_shortcuts;
    QPointer<PortalRequest> m_request;
    PortalSession *m_session = nullptr; // a child: goes (and closes) with this object
    QStringList m_bound;
    QString m_applicationId;
    QString m_registration; // why the portal did not take the application id, for the log
    QString m_activatedService;
    bool m_activatedConnected = false;
};

} // namespace platform
