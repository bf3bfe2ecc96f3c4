#pragma once

// One session of the desktop portal (org.freedesktop.portal.Session), whichever interface made
// it (ScreenCast, RemoteDesktop, GlobalShortcuts): its handle, the desktop's Closed signal, and
// its Close. The owner of the exchange (screen cast, shortcuts) keeps one of these from the
// CreateSession answer on, so that every kind of session ends the same way: Closed is heard
// from the moment the handle is known, and a session this side gives up is closed on the
// desktop too (its sharing indicator or its shortcuts go).
//
// PortalInterfaceVersion asks the portal for an interface's version property, without waiting:
// an interface the portal does not offer has none, and options an interface took only from a
// later version (ScreenCast's persist_mode from 4, cursor_mode from 2) are sent only where the
// version has them, since an older portal refuses the whole call for an option it does not know.
//
// Threads: the owner's thread, which runs an event loop.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace platform {

class PortalSession : public QObject
{
    Q_OBJECT

public:
    explicit PortalSession(const QDBusConnection &bus, QObject *parent = nullptr);
    // Closes the session on the desktop where it is still open.
    ~PortalSession() override;

    // Takes the handle from a CreateSession answer's results (documented as a string; some
    // portals send an object path) and listens for its Closed. False where the answer names none.
    bool Adopt(const QVariantMap &results);
    bool IsOpen() const { return !m_handle.isEmpty(); }
    QString Handle() const { return m_handle; }

    // Asks the desktop to close the session; nothing is signalled. Idle when none is open.
    void Close();

Q_SIGNALS:
    // The desktop closed the session (the user stopped it from the desktop, the portal went).
    // The handle is gone by then; Close is not needed.
    void SignalClosed();

private Q_SLOTS:
    void OnClosed(const QVariantMap &details);

private:
    void StopListening();

    QDBusConnection m_bus;
    QString m_handle;
};

// What the portal said of an interface: whether it offers it, its version, and the bus name of
// the connection that answered for the portal (the one whose signals are the portal's).
struct PortalInterface
{
    bool offered = false;
    uint version = 0;
    QString owner;
    QString error; // why it is not offered, for the log
};

// Asks for interface's version on bus and calls done once, later, from context's thread; never
// when context went first.
void PortalInterfaceVersion(const QDBusConnection &bus, const QString &interface, QObject *context,
                            std::function<void(const PortalInterface &answer)> done);

} // namespace platform
