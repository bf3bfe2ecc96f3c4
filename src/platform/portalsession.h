#pragma once

// One session of the desktop portal (org.freedesktop.portal.Session), whichever interface made
// it (ScreenCast, RemoteDesktop, GlobalShortcuts): the versions of the interfaces it is made
// through, its handle, the desktop's Closed signal, and its Close. The owner of the exchange
// (screen cast, remote control, shortcuts) makes one of these before it asks anything, so that
// every kind of session is asked for and ends the same way: Closed is heard from the moment the
// handle is known, and a session this side gives up is closed on the desktop too (its sharing
// indicator or its shortcuts go).
//
// AskInterface asks the portal for an interface's version property, without waiting, and keeps
// it with the session: an interface the portal does not offer has none, and options an
// interface took only from a later version (ScreenCast's persist_mode from 4, cursor_mode from
// 2) are sent only where the version has them, since an older portal refuses the whole call for
// an option it does not know.
//
// Threads: the owner's thread, which runs an event loop.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace platform {

// What the portal said of an interface: whether it offers it, its version, and the bus name of
// the connection that answered for the portal (the one whose signals are the portal's).
struct PortalInterface
{
    bool offered = false;
    uint version = 0;
    QString owner;
    QString error; // why it is not offered, for the log
};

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

    // Asks for interface's version and calls done once, later, on this object's thread (never
    // after this object went); the version is kept for Version from then on.
    void AskInterface(const QString &interface, std::function<void(const PortalInterface &answer)> done);
    // What the portal gave for interface's version: 0 where it does not offer it, or before the
    // answer.
    uint Version(const QString &interface) const { return m_versions.value(interface); }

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
    QHash<QString, uint> m_versions;
};

} // namespace platform
