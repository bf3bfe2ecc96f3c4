/*
 * Walks the desktop portal through the calls that open a screen share, with or without remote
 * control, or a session for remote control alone. Each call is asynchronous: m_step names the
 * answer being waited for, and an answer that finds another step is dropped. Start first asks
 * which interfaces and cursor modes exist, then CreateSession, SelectDevices (with remote
 * desktop), SelectSources and Start follow, each sent from the response to the one before. A share
 * ends with the PipeWire descriptor, to be fetched with TakePipeWireRemote after Started. Failures
 * go through Fail, which closes the session before it reports.
 */
#include "capture/portalscreencast.h"

#include "capture/portalcontrol.h"
#include "foundation/log.h"
#include "platform/portalrequest.h"
#include "platform/portalsession.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>

namespace ZB {

namespace {

using platform::kPortalObject;
using platform::kPortalService;

// A remote-desktop session mixes the two interfaces: CreateSession, SelectDevices and Start go to
// RemoteDesktop, while SelectSources and OpenPipeWireRemote stay on ScreenCast.
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");

// Source type MONITOR, persist mode "until revoked", devices KEYBOARD | POINTER: the values the
// portal's interface documentation gives.
constexpr uint kMonitor = 1;
constexpr uint kPersistUntilRevoked = 2;
constexpr uint kKeyboardAndPointer = 1 | 2;
// The interface versions that brought persist_mode and restore_token.
constexpr uint kScreenCastPersistVersion = 4;
constexpr uint kRemoteDesktopPersistVersion = 2;
// The ScreenCast version that brought cursor_mode and AvailableCursorModes.
constexpr uint kScreenCastCursorVersion = 2;

// A (ii) pair of a stream's properties.
bool ReadPair(const QVariantMap &properties, const QString &name, int *first, int *second)
{
    const QVariant value = properties.value(name);
    // A property the portal left out is an invalid variant and ends here, with the outputs
    // untouched, so callers keep their defaults.
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument pair = value.value<QDBusArgument>();
    // Checked before reading, as beginStructure expects the argument to stand at a structure.
    if (pair.currentType() != QDBusArgument::StructureType)
        return false;
    pair.beginStructure();
    pair >> *first >> *second;
    pair.endStructure();
    return true;
}

} // namespace

PortalScreenCast::PortalScreenCast(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_session(new platform::PortalSession(bus, this))
{
    // Failure is an argument of the Failed signal; a queued connection can only carry it when the
    // type is registered.
    qRegisterMetaType<ZB::PortalScreenCast::Failure>();
    connect(m_session, &platform::PortalSession::SignalClosed, this, &PortalScreenCast::OnSessionClosed);
}

PortalScreenCast::~PortalScreenCast()
{
    // Close emits nothing, so no receiver hears from an object that is being destroyed. The
    // session is a child and still exists at this point.
    Close();
}

QString PortalScreenCast::SessionHandle() const
{
    return m_session->Handle();
}

// The uses in this file come after AskInterface has answered for the interface, here and in
// RemoteDesktopVersion.
uint PortalScreenCast::ScreenCastVersion() const
{
    return m_session->Version(kScreenCast);
}

uint PortalScreenCast::RemoteDesktopVersion() const
{
    return m_session->Version(kRemoteDesktop);
}

// Works once per object: it needs the Idle step, and nothing here returns to Idle after a failure
// or a close. Receivers should be connected first, because a missing session bus emits Failed
// before this returns.
void PortalScreenCast::Start(const QString &restoreToken, bool withRemoteDesktop)
{
    if (m_step != Step::Idle)
        return;
    m_restoreToken = restoreToken;
    m_wantRemoteDesktop = withRemoteDesktop;
    if (!m_bus.isConnected()) {
        Fail(Failure::NoPortal, QStringLiteral("no session bus"));
        return;
    }
    // This one step covers the questions about both interfaces and the cursor modes. Their
    // callbacks check it, so a Close in between stops the chain.
    m_step = Step::Version;
    m_session->AskInterface(kScreenCast, [this](const platform::PortalInterface &screenCast) {
        if (m_step != Step::Version)
            return;
        if (!screenCast.offered) {
            Fail(Failure::NoPortal, QStringLiteral("no screen-cast interface: %1").arg(screenCast.error));
            return;
        }
        AskCursorModes();
    });
}

// Takes the same path as a share, but skips the cursor modes, the persistence options and the
// PipeWire remote, and fails where a share would go on without control.
void PortalScreenCast::StartRemoteControl()
{
    if (m_step != Step::Idle)
        return;
    // Set before Start, whose later steps branch on it.
    m_controlOnly = true;
    Start(QString(), true);
}

void PortalScreenCast::AskCursorModes()
{
    // Runs at once or after the cursor modes' answer, so the callback below keeps its own copy;
    // this local is gone by then.
    const auto next = [this] {
        if (!m_wantRemoteDesktop) {
            CreateSession();
            return;
        }
        m_session->AskInterface(kRemoteDesktop, [this](const platform::PortalInterface &remote) {
            if (m_step != Step::Version)
                return;
            m_remoteDesktop = remote.offered;
            // Without the interface a session for control alone has no purpose, whereas a share
            // goes on as a plain screen cast.
            if (!m_remoteDesktop && m_controlOnly) {
                Fail(Failure::NoPortal, QStringLiteral("no remote-desktop interface: %1").arg(remote.error));
                return;
            }
            if (!m_remoteDesktop)
                LogMessage(QStringLiteral("Capture: the desktop offers no remote control portal: %1").arg(remote.error),
                           LogMinimum);
            CreateSession();
        });
    };
    // The pointer's mode came with ScreenCast version 2: an older portal shows its default. A
    // session for control alone shows nothing.
    if (ScreenCastVersion() < kScreenCastCursorVersion || m_controlOnly) {
        next();
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(kPortalService, kPortalObject,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kScreenCast << QStringLiteral("AvailableCursorModes");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, next](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (m_step != Step::Version)
            return;
        // An error leaves the modes at 0, so no cursor_mode is sent later and the share still goes
        // ahead. Properties.Get wraps its value in a D-Bus variant, which is unpacked here.
        const QVariant value = call->isError() ? QVariant() : call->reply().arguments().value(0);
        const uint modes = value.userType() == qMetaTypeId<QDBusVariant>() ? value.value<QDBusVariant>().variant().toUInt()
                                                                            : value.toUInt();
        // Metadata gives the viewers the pointer over every window, as on X11; drawn into the
        // picture it is at least seen.
        m_cursorMode = (modes & kCursorMetadata) ? kCursorMetadata : (modes & kCursorEmbedded) ? kCursorEmbedded : 0;
        next();
    });
}

void PortalScreenCast::CreateSession()
{
    LogMessage(QStringLiteral("Capture: the desktop's screen-cast portal is version %1%2")
                   .arg(ScreenCastVersion())
                   .arg(m_remoteDesktop ? QStringLiteral(", its remote-desktop portal version %1").arg(RemoteDesktopVersion())
                                        : QString()),
               LogMinimum);
    QVariantMap options{{QStringLiteral("session_handle_token"), platform::PortalRequest::NewToken()}};
    // The interface chosen here decides the kind of session, and m_remoteDesktop keeps the later
    // calls in line with it.
    Call(Step::CreateSession, m_remoteDesktop ? kRemoteDesktop : kScreenCast, QStringLiteral("CreateSession"), {},
         options);
}

void PortalScreenCast::Call(Step step, const QString &interface, const QString &method, QList<QVariant> arguments,
                            QVariantMap options)
{
    // Set before sending, so that the answer finds its own step. The callback carries the step it
    // was sent for, and OnAnswer compares the two.
    m_step = step;
    m_request = platform::PortalRequest::Send(
        m_bus, interface, method, std::move(arguments), std::move(options), this,
        [this, step, method](const platform::PortalResponse &answer) { OnAnswer(step, method, answer); });
}

void PortalScreenCast::OnAnswer(Step step, const QString &method, const platform::PortalResponse &answer)
{
    // The share may have been closed or have ended while the answer was on its way.
    if (m_step != step)
        return;
    if (answer.CallFailed()) {
        const QDBusError::ErrorType type = answer.error.type();
        // These errors mean that nothing on the bus offers the call, which is reported as a
        // missing portal; any other error comes from a portal that exists.
        const bool missing = type == QDBusError::ServiceUnknown || type == QDBusError::UnknownInterface
                             || type == QDBusError::UnknownMethod || type == QDBusError::UnknownObject;
        Fail(missing ? Failure::NoPortal : Failure::PortalError,
             QStringLiteral("%1: %2").arg(method, answer.error.message()));
        return;
    }
    OnResponse(answer.code, answer.results);
}

void PortalScreenCast::StopListening()
{
    if (m_request)
        m_request->Cancel();
}

void PortalScreenCast::OnResponse(uint code, const QVariantMap &results)
{
    // The request is finished with here, before the next Call puts a new one in m_request.
    StopListening();
    // In the portal's Request interface 0 is success and 1 means the user cancelled, hence
    // Refused. Any other code counts as an error.
    if (code != 0) {
        Fail(code == 1 ? Failure::Refused : Failure::PortalError, QStringLiteral("response %1").arg(code));
        return;
    }
    switch (m_step) {
    case Step::CreateSession: {
        // The calls that follow name the session by its handle, so they cannot be made without
        // one.
        if (!m_session->Adopt(results)) {
            Fail(Failure::PortalError, QStringLiteral("no session handle"));
            return;
        }
        if (m_remoteDesktop) {
            QVariantMap options{{QStringLiteral("types"), kKeyboardAndPointer}};
            // Persistence came with RemoteDesktop version 2; an older portal refuses the option.
            // Control asked for at a grant is asked again at the next one.
            if (RemoteDesktopVersion() >= kRemoteDesktopPersistVersion && !m_controlOnly) {
                options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
                if (!m_restoreToken.isEmpty())
                    options.insert(QStringLiteral("restore_token"), m_restoreToken);
            }
            Call(Step::SelectDevices, kRemoteDesktop, QStringLiteral("SelectDevices"),
                 {QVariant::fromValue(QDBusObjectPath(m_session->Handle()))}, options);
            return;
        }
        // A plain screen cast has no devices to choose and goes straight on to the sources.
        [[fallthrough]];
    }
    case Step::SelectDevices: {
        // Sources are selected for a control-only session too: absolute pointer positions are
        // aimed at a stream's node, so it needs one.
        QVariantMap options{{QStringLiteral("types"), kMonitor}, {QStringLiteral("multiple"), false}};
        if (m_cursorMode != 0)
            options.insert(QStringLiteral("cursor_mode"), m_cursorMode);
        // On a remote-desktop session persistence belongs to SelectDevices; on a screen cast it
        // came with ScreenCast version 4.
        if (!m_remoteDesktop && ScreenCastVersion() >= kScreenCastPersistVersion) {
            options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
            if (!m_restoreToken.isEmpty())
                options.insert(QStringLiteral("restore_token"), m_restoreToken);
        }
        Call(Step::SelectSources, kScreenCast, QStringLiteral("SelectSources"),
             {QVariant::fromValue(QDBusObjectPath(m_session->Handle()))}, options);
        return;
    }
    case Step::SelectSources:
        Call(Step::Start, m_remoteDesktop ? kRemoteDesktop : kScreenCast, QStringLiteral("Start"),
             {QVariant::fromValue(QDBusObjectPath(m_session->Handle())), QString()}, {});
        return;
    case Step::Start:
        ReadStreams(results);
        // Node 0 is what ReadStreams leaves when the answer held no usable stream.
        if (m_result.node == 0) {
            Fail(Failure::PortalError, QStringLiteral("no stream"));
            return;
        }
        if (m_controlOnly) {
            // Keyboard and pointer are the whole point of this session, so a partial grant ends
            // it. A share with the same grant would carry on without control.
            if (!m_result.remoteControl) {
                Fail(Failure::Refused, QStringLiteral("devices %1 granted").arg(m_result.devices));
                return;
            }
            // No frames are read from a control session, so it is running without OpenRemote, and
            // TakePipeWireRemote has nothing to give.
            m_step = Step::Running;
            LogMessage(QStringLiteral("Capture: the desktop granted remote control on node %1 (%2x%3)")
                           .arg(m_result.node)
                           .arg(m_result.size.width())
                           .arg(m_result.size.height()),
                       LogMinimum);
            emit Started();
            return;
        }
        OpenRemote();
        return;
    default:
        return;
    }
}

void PortalScreenCast::ReadStreams(const QVariantMap &results)
{
    // Starts from an empty result, so whatever the portal omits keeps its default.
    m_result = Result();
    m_result.restoreToken = results.value(QStringLiteral("restore_token")).toString();
    m_result.cursorMode = m_cursorMode;
    m_result.devices = results.value(QStringLiteral("devices")).toUInt();
    // Both bits are required: devices 3 gives control, while 1 (keyboard alone) does not.
    m_result.remoteControl = m_remoteDesktop && (m_result.devices & kKeyboardAndPointer) == kKeyboardAndPointer;
    const QVariant streams = results.value(QStringLiteral("streams"));
    if (!streams.canConvert<QDBusArgument>())
        return;
    // a(ua{sv}): the first stream is the one monitor asked for.
    const QDBusArgument list = streams.value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        list.beginStructure();
        list >> node >> properties;
        list.endStructure();
        // Later entries are still read, to move the iterator on to the end of the array, but
        // ignored.
        if (m_result.node != 0)
            continue;
        m_result.node = node;
        int width = 0, height = 0, x = 0, y = 0;
        // A size that is missing or not positive leaves m_result.size empty. The position has no
        // such check, since 0 or a negative coordinate is a valid place for a monitor.
        if (ReadPair(properties, QStringLiteral("size"), &width, &height) && width > 0 && height > 0)
            m_result.size = QSize(width, height);
        if (ReadPair(properties, QStringLiteral("position"), &x, &y)) {
            m_result.position = QPoint(x, y);
            m_result.hasPosition = true;
        }
    }
    list.endArray();
}

// OpenPipeWireRemote returns its descriptor in the direct reply rather than through a Request
// response, so it is sent here and not through Call.
void PortalScreenCast::OpenRemote()
{
    m_step = Step::OpenRemote;
    QDBusMessage message =
        QDBusMessage::createMethodCall(kPortalService, kPortalObject, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
    message << QVariant::fromValue(QDBusObjectPath(m_session->Handle())) << QVariantMap();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (m_step != Step::OpenRemote)
            return;
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
        // The reply can succeed and still carry no usable descriptor, so both are checked.
        if (reply.isError() || !reply.value().isValid()) {
            Fail(Failure::PortalError, QStringLiteral("OpenPipeWireRemote: %1").arg(reply.error().message()));
            return;
        }
        m_remote = reply.value();
        // Set before Started is emitted; from here on, a closed session is reported as Closed
        // rather than as a failure.
        m_step = Step::Running;
        // The size is the portal's, in the desktop's logical coordinates; the frames may have more
        // pixels where the desktop scales.
        LogMessage(QStringLiteral("Capture: the desktop shares node %1 (%2x%3)%4%5")
                       .arg(m_result.node)
                       .arg(m_result.size.width())
                       .arg(m_result.size.height())
                       .arg(m_result.hasPosition
                                ? QStringLiteral(" at %1,%2").arg(m_result.position.x()).arg(m_result.position.y())
                                : QString())
                       .arg(m_result.remoteControl ? QStringLiteral(" with remote control") : QString()),
                   LogMinimum);
        emit Started();
    });
}

// Hands the descriptor over and clears the member, so this object no longer keeps it open. A
// second call returns an invalid one.
QDBusUnixFileDescriptor PortalScreenCast::TakePipeWireRemote()
{
    QDBusUnixFileDescriptor remote = m_remote;
    m_remote = QDBusUnixFileDescriptor();
    return remote;
}

void PortalScreenCast::OnSessionClosed()
{
    // Read before the step changes, because it decides the signal: a running share has ended,
    // while a session closed during setup counts as refused.
    const bool wasRunning = m_step == Step::Running;
    StopListening();
    m_step = Step::Ended;
    if (wasRunning)
        emit Closed();
    else
        emit Failed(Failure::Refused, QStringLiteral("session closed"));
}

// Emits no signal itself. The Ended step makes answers still on their way fall through the step
// checks.
void PortalScreenCast::Close()
{
    StopListening();
    m_session->Close();
    m_step = Step::Ended;
}

void PortalScreenCast::Fail(Failure failure, const QString &detail)
{
    LogMessage(QStringLiteral("Capture: the desktop's screen-cast portal: %1").arg(detail), LogMinimum);
    // Closing comes first, so receivers of Failed find the step already Ended and the session
    // given up.
    Close();
    emit Failed(failure, detail);
}

} // namespace ZB
