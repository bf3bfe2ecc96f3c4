#pragma once

// The desktop portal's side of screen sharing on a Wayland desktop: the D-Bus exchange with
// org.freedesktop.portal.ScreenCast (and, where asked for and offered, RemoteDesktop on the same
// session) that ends in one PipeWire node of the monitor the user chose and a PipeWire
// connection to read it from (pipewirestream.h reads the stream).
//
// The exchange is asynchronous: every portal method answers at once with a Request object, and
// the portal's answer - after its dialog, which may take as long as the user wants - arrives as
// that Request's Response signal. Nothing here waits for it.
//
// Steps: CreateSession, [SelectDevices (keyboard and pointer)], SelectSources (one monitor, the
// pointer as metadata where the portal offers it, else drawn into the picture,
// persist mode 2: kept until the user revokes it, with the restore token of an earlier share),
// Start, OpenPipeWireRemote. The interfaces' versions are asked first: persistence is asked for
// only where the version has it (ScreenCast 4, RemoteDesktop 2). A response other than 0 (1: the
// user cancelled, 2: other) or a failed call ends the exchange with Failed; the session's Closed
// signal (the desktop stopped the share) ends it with Closed. The session itself is a
// platform::PortalSession, as every portal session of the program.
//
// Threads: the thread that made the object, which runs an event loop (the capture thread).

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <QPoint>

namespace platform {
class PortalRequest;
class PortalSession;
struct PortalResponse;
} // namespace platform

namespace ZB {

class PortalScreenCast : public QObject
{
    Q_OBJECT

public:
    enum class Failure {
        NoPortal,    // no ScreenCast portal answers on the session bus
        Refused,     // the user cancelled the desktop's dialog (response 1)
        PortalError, // the portal answered with an error or response 2
    };

    struct Result
    {
        quint32 node = 0;
        QSize size;                 // the stream's size in the desktop's logical coordinates, as the
                                    // portal gives it (may be empty); the frames may be larger
        QPoint position;            // where the monitor lies among the desktop's monitors
        bool hasPosition = false;   // the portal said where (it need not)
        QString restoreToken;       // empty when the portal gave none
        bool remoteControl = false; // keyboard and pointer were granted on this session
        quint32 devices = 0;        // the devices granted (1 keyboard, 2 pointer)
        uint cursorMode = 0;        // the pointer asked for: 4 as metadata, 2 drawn in, 0 not asked
    };

    // bus: the session bus (tests pass their own). The object is idle until Start.
    explicit PortalScreenCast(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalScreenCast() override;

    // Begins the exchange. restoreToken: from an earlier share, or empty. withRemoteDesktop: make
    // the session through RemoteDesktop and ask for keyboard and pointer too, where the portal
    // offers that interface. Ends with Started, Failed or (after Started) Closed.
    void Start(const QString &restoreToken, bool withRemoteDesktop);
    // Begins an exchange for remote control alone: a remote-desktop session with keyboard and
    // pointer and the monitor they act on, nothing kept for a later run and no PipeWire connection
    // (the share reads its own stream). Ends with Started (keyboard and pointer granted), Failed
    // (NoPortal where the desktop offers no remote desktop; Refused where it granted less) or,
    // after Started, Closed.
    void StartRemoteControl();
    // Closes the portal's session (the desktop's sharing indicator goes away). No signal follows.
    void Close();

    // After Started: the PipeWire connection (the receiver owns the descriptor it takes).
    QDBusUnixFileDescriptor TakePipeWireRemote();
    const Result &GetResult() const { return m_result; }
    QString SessionHandle() const;
    QDBusConnection Bus() const { return m_bus; }
    // The interfaces' versions the portal gave (0: not offered, or not asked).
    uint ScreenCastVersion() const;
    uint RemoteDesktopVersion() const;

signals:
    void Started();
    void Failed(ZB::PortalScreenCast::Failure failure, const QString &detail);
    void Closed();

private:
    enum class Step { Idle, Version, CreateSession, SelectDevices, SelectSources, Start, OpenRemote, Running, Ended };

    void OnSessionClosed();
    void AskCursorModes();
    void CreateSession();

    // Calls method of interface with the arguments, the last of them the options into which the
    // handle token is put, and listens for the Response of the Request it makes.
    void Call(Step step, const QString &interface, const QString &method, QList<QVariant> arguments,
              QVariantMap options);
    void OnAnswer(Step step, const QString &method, const platform::PortalResponse &answer);
    void OnResponse(uint code, const QVariantMap &results);
    void StopListening();
    void Fail(Failure failure, const QString &detail);
    void ReadStreams(const QVariantMap &results);
    void OpenRemote();

    QDBusConnection m_bus;
    Step m_step = Step::Idle;
    bool m_remoteDesktop = false;
    bool m_wantRemoteDesktop = false;
    bool m_controlOnly = false;
    uint m_cursorMode = 0; // asked for in SelectSources
    QString m_restoreToken;
    // The session, with the versions of the interfaces it is made through; a child: goes (and
    // closes) with this object.
    platform::PortalSession *m_session = nullptr;
    QPointer<platform::PortalRequest> m_request;
    Result m_result;
    QDBusUnixFileDescriptor m_remote;
};

} // namespace ZB

Q_DECLARE_METATYPE(ZB::PortalScreenCast::Failure)
