// TelarixClient: creation and release of the library, the event relay and the plain forwarders.

#include "session/telarixclient.h"

#include "capture/portalcontrol.h"
#include "capture/portalscreencast.h"

#include "foundation/zbstateengine.h"
#include "foundation/pref.h"
#include "foundation/log.h"
#include "foundation/proxyrefusal.h"
#include "foundation/tlsprepare.h"
#include "net/proxycredentials.h"
#include "net/zbproxy.h"
#include "presentation/telarixlib.h"

#include <QCoreApplication>

namespace {
// Library events cross threads here in two steps. An Event method on the raising thread turns ids
// into text and emits an SEvent signal; a queued connection then runs the matching QEvent slot on
// the client's own thread, where state is updated and the public signals go out. Driver and media
// notices skip that queue and go straight to the state engine. In the other direction calls pass
// through m_library, which is null after a failed creation or after Disconnect, so the forwarders
// test it first and answer a fixed value without it.
TelarixPresenter* g_presenter = nullptr;
// The call timer: how long a lookup and the data connection together may take.
constexpr int kCallTimeoutMs = 30000;
}

// ---------------------------------------------------------------------------------------------
// Call GUID text

QString session::CallGuidText(const QUuid& id)
{
    // A null id does not become an empty text: it comes out as the braced all-zero id. Code that
    // means everybody must therefore pass an empty text itself.
    return id.toString(QUuid::WithBraces).toUpper();
}

// Brings ids from different sources to one spelling so that they can be compared as plain strings.
// Surrounding blanks, lower case and missing braces are all accepted: "
// 0a1b2c3d-0000-4000-8000-00000000000f " becomes "{0A1B2C3D-0000-4000-8000-00000000000F}".
QString session::NormalizeGuidText(const QString& text)
{
    // fromString answers the null id for anything it can't parse, so malformed text and the
    // all-zero id both take the early return. That return hands back the original text, blanks
    // included, not the trimmed one.
    const QUuid id = QUuid::fromString(QStringView(text).trimmed());
    if (id.isNull())
        return text;
    return CallGuidText(id);
}

QUuid session::GuidFromText(const QString& text)
{
    // No separate error result exists: a caller can't tell malformed text from an empty one, as
    // both give the null id.
    return QUuid::fromString(QStringView(text).trimmed());
}

bool SessionSetupDefaults::IsShareClipboard()
{
    // The stored value is read as a variant, not as a bool, so that an empty entry can be told
    // from a real "no". An empty string would convert to false; here it counts as unset and gives
    // true, while a stored "0" or "false" still switches sharing off.
    const QVariant v = Pref::GetValue(QStringLiteral("pref_shareClipboard"), true);
    return v.isValid() && !v.toString().isEmpty() ? v.toBool() : true;
}

bool SessionSetupDefaults::IsAutoRecord()
{
    return Pref::GetBool(QStringLiteral("pref_autoRecord"), false);
}

// ---------------------------------------------------------------------------------------------
// TelarixPresenter

TelarixPresenter::TelarixPresenter(QObject* parent) : QThread(parent)
{
    setObjectName(QStringLiteral("QThread: TelarixPresenter"));
    // The first presenter created becomes the one Instance returns. A later one leaves it in place
    // and is not registered, even after the first has gone.
    if (!g_presenter)
        g_presenter = this;
}

TelarixPresenter::~TelarixPresenter()
{
    // Only the registered presenter withdraws itself; destroying a second one must not clear the
    // pointer to the first.
    if (g_presenter == this)
        g_presenter = nullptr;
    // A QThread must not be destroyed while its thread still runs, so this blocks until run has
    // returned. For a thread that was never started it returns at once.
    wait();
}

TelarixPresenter* TelarixPresenter::Instance()
{
    // Null before the first presenter is created and after the registered one is destroyed, so
    // callers have to check it, as CreateLibrary does.
    return g_presenter;
}

void TelarixPresenter::run()
{
    // The thread's whole work is to clear this flag; it enters no event loop and finishes straight
    // away.
    installerRunning = false;
}

// ---------------------------------------------------------------------------------------------
// Construction and release

TelarixClient::TelarixClient(QWidget* parent, Orv* orv, ZbStateEngine* stateEngine, LibraryFactory factory)
    : QObject(nullptr), m_parentWidget(parent), m_orv(orv), m_stateEngine(stateEngine),
      m_factory(factory ? std::move(factory) : LibraryFactory(&CreateTelarix))
{
    // The timer is a child of the client and is deleted with it. The client itself gets no QObject
    // parent, so the parent widget does not delete it.
    m_callTimer = new QTimer(this);
    m_callTimer->setInterval(kCallTimeoutMs);
    // The timer repeats: once started it fires every 30 seconds until something stops it, not just
    // once.
    m_callTimer->setSingleShot(false);
    if (m_orv)
        m_orv->SetCurrentSession(this);
    // Comes last because it uses the timer, the factory and the parent widget set up above. Its
    // result is not passed on, so a failed creation shows only in m_library being null.
    CreateLibrary();
}

TelarixClient::~TelarixClient()
{
    // The library goes first, while all members still exist, because it holds this object as its
    // event sink and may raise events while it shuts down.
    Disconnect();
    if (m_portalControl) {
        // Detach needs the session handle, which is read from the portal control, so the control
        // may be released only after this call.
        if (m_portalShare)
            m_portalShare->Detach(m_portalControlStream, m_portalControl->SessionHandle());
        m_portalControl.reset();
    }
    if (m_orv)
        m_orv->SetCurrentSession(nullptr);
    // Deleting a null pointer does nothing, so no check is needed when there is no lookup.
    delete m_lookup.data();
}

ISessionSetup& TelarixClient::Setup()
{
    // The reference is either to the setup handed in or to the client's own defaults, so callers
    // never need a null check. Don't keep it beyond the client's life.
    return m_setup ? *m_setup : m_defaultSetup;
}

HRESULT TelarixClient::CreateLibrary()
{
    // Queued delivery is what moves an event from the raising thread to this object's thread, and
    // it holds even when both are the same: a slot never runs inside the library's own call.
    // Events raised by one thread arrive in the order they were emitted. Each argument is copied
    // into the queue, so its type must be known to Qt's meta-type system.
    const auto q = Qt::QueuedConnection;
    connect(this, &TelarixClient::SEventDisplayChanged, this, &TelarixClient::QEventDisplayChanged, q);
    connect(this, &TelarixClient::SEventROIChanged, this, &TelarixClient::QEventROIChanged, q);
    connect(this, &TelarixClient::SEventIncoming, this, &TelarixClient::QEventIncoming, q);
    connect(this, &TelarixClient::SEventResolving, this, &TelarixClient::QEventResolving, q);
    connect(this, &TelarixClient::SEventConnecting, this, &TelarixClient::QEventConnecting, q);
    connect(this, &TelarixClient::SEventConnected, this, &TelarixClient::QEventConnected, q);
    connect(this, &TelarixClient::SEventDisconnected, this, &TelarixClient::QEventDisconnected, q);
    connect(this, &TelarixClient::SEventConnectionFailed, this, &TelarixClient::QEventConnectionFailed, q);
    connect(this, &TelarixClient::SEventPresentationRequested, this, &TelarixClient::QEventPresentationRequested, q);
    connect(this, &TelarixClient::SEventControlRequested, this, &TelarixClient::QEventControlRequested, q);
    connect(this, &TelarixClient::SEventMediaRequested, this, &TelarixClient::QEventMediaRequested, q);
    // The library's own presenter status reaches the client's state too: without it the client
    // (and the own roster entry the main window keeps from SignalMyStatusPresenter) never learns
    // that presenting started or that the whole desktop is shared.
    connect(this, &TelarixClient::SEventMyStatusPresenter, this, &TelarixClient::QEventMyStatusPresenter, q);
    connect(this, &TelarixClient::SEventPresentationVisible, this, &TelarixClient::QEventPresentationVisible, q);
    connect(this, &TelarixClient::SEventPresentationGranted, this, &TelarixClient::QEventPresentationGranted, q);
    connect(this, &TelarixClient::SEventControlGranted, this, &TelarixClient::QEventControlGranted, q);
    connect(this, &TelarixClient::SEventMediaGranted, this, &TelarixClient::QEventMediaGranted, q);
    connect(this, &TelarixClient::SEventRateControl, this, &TelarixClient::QEventRateControl, q);
    connect(this, &TelarixClient::SEventParticipantEnter, this, &TelarixClient::QEventParticipantEnter, q);
    connect(this, &TelarixClient::SEventParticipantLeave, this, &TelarixClient::QEventParticipantLeave, q);
    connect(this, &TelarixClient::SEventServerCommandReceived, this, &TelarixClient::QEventServerCommandReceived, q);
    connect(this, &TelarixClient::SEventChatReceived, this, &TelarixClient::QEventChatReceived, q);
    connect(this, &TelarixClient::SEventWhiteboardDataReceived, this, &TelarixClient::QEventWhiteboardDataReceived,
            q);
    connect(this, &TelarixClient::SEventClientCommandReceived, this, &TelarixClient::QEventClientCommandReceived, q);
    connect(this, &TelarixClient::SEventEndOfPresentation, this, &TelarixClient::QEventEndOfPresentation, q);
    connect(this, &TelarixClient::SEventPausePresentation, this, &TelarixClient::QEventPausePresentation, q);

    // Call state is cleared before the library exists, so nothing the library raises during its
    // start can be wiped by this reset.
    ResetCallState();

    HRESULT hr = m_factory(m_parentWidget, &m_library);
    // The pointer is cleared on failure whatever the factory left in it, since the rest of the
    // client takes a non-null m_library as usable. A factory that succeeds but delivers no library
    // skips the setup below as well.
    if (FAILED(hr)) {
        m_library = nullptr;
    } else if (m_library) {
        if (TelarixPresenter* presenter = TelarixPresenter::Instance())
            connect(presenter, &TelarixPresenter::SignalTelarixPresenterInstallerCompleted, this,
                    &TelarixClient::SlotTelarixPresenterInstallerCompleted, q);
        // Being queued, SlotTLReady runs from the event loop, after the constructor that called
        // this method has returned.
        connect(this, &TelarixClient::SignalTLReady, this, &TelarixClient::SlotTLReady, q);
        // The sink is set before Initialize so that events raised during initialization already
        // have a receiver.
        m_library->SetEventSink(this);
        m_library->Initialize();
        // A share kept from an earlier library is unhooked before it is let go. Others may still
        // hold it, and its Changed signal would then go on reaching this client.
        if (m_portalShare)
            disconnect(m_portalShare.get(), nullptr, this, nullptr);
        m_portalShare.reset();
        // Published and withdrawn on the capture thread: read here, on this object's loop.
        if (SUCCEEDED(m_library->GetPortalShare(&m_portalShare)) && m_portalShare)
            connect(m_portalShare.get(), &ZB::PortalShare::Changed, this, &TelarixClient::FollowSharedStream, q);
        ZbProxyList::ConnectProxyUpdated(this);
        // Emitted last in this branch, once the sink, the portal share and the proxy notification
        // are in place for whoever reacts to it.
        Q_EMIT SignalTLReady();
    }
    // Connected even when no library could be created; the timer belongs to the client, not to the
    // library.
    connect(m_callTimer, &QTimer::timeout, this, &TelarixClient::SlotCallTimedOut, q);
    return hr;
}

// May be called repeatedly: with no library left it only clears the call state and answers
// S_FALSE, which still counts as success for SUCCEEDED. The destructor relies on this after an
// earlier explicit call.
HRESULT TelarixClient::Disconnect()
{
    if (!m_library) {
        ResetCallState();
        return S_FALSE;
    }
    // The order matters. The library shuts down while the sink is still set, so events it raises
    // on the way are still relayed; then it loses the sink, and only then is it released. Relayed
    // events are queued, so their slots can run after the reset below if the client lives on.
    m_library->Uninitialize();
    m_library->SetEventSink(nullptr);
    ReleaseTelarix(&m_library);
    m_library = nullptr;
    ResetCallState();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Event relay, raising thread: build the values and emit; nothing else of the client is touched
// (event 6 empties activeSession; the library raises it on the GUI thread).

using session::CallGuidText;

void TelarixClient::EventDisplayChanged(zbuint32 x, zbuint32 y, zbuint32 ulBpp)
{
    Q_EMIT SEventDisplayChanged(x, y, ulBpp);
}

void TelarixClient::EventROIChanged(zbint32 lLeft, zbint32 lTop, zbint32 lRight, zbint32 lBottom)
{
    Q_EMIT SEventROIChanged(lLeft, lTop, lRight, lBottom);
}

void TelarixClient::EventIncoming(const QUuid& call, const QString& name)
{
    // Ids become text here, on the raising thread, so the slots and the public signals deal only
    // with the upper-case braced form.
    Q_EMIT SEventIncoming(CallGuidText(call), name);
}

void TelarixClient::EventResolving()
{
    Q_EMIT SEventResolving();
}

void TelarixClient::EventConnecting()
{
    Q_EMIT SEventConnecting();
}

void TelarixClient::EventConnected(const QUuid& call, bool bEncrypted)
{
    Q_EMIT SEventConnected(CallGuidText(call), bEncrypted);
}

void TelarixClient::EventDisconnected()
{
    // The library raises this on the GUI thread, where the session record is read. Raised on
    // any other thread, the record is emptied on the GUI thread instead, still before the
    // disconnect is handled there (both go through the same queue).
    if (QThread::currentThread() == thread())
        m_activeSession = CActiveSession();
    else
        QMetaObject::invokeMethod(this, [this] { m_activeSession = CActiveSession(); }, Qt::QueuedConnection);
    Q_EMIT SEventDisconnected();
}

void TelarixClient::EventConnectionFailed(int status)
{
    // The raw status is reduced to a result code first; the steps below decide by that code and
    // use the status itself only in the unknown-error text.
    EKn4Result result = MapDataServerStatus(status);
    QString reason;
    // A web proxy that turned the data connection away is named, with its reason, rather than a
    // data-call error; one that wants credentials gets them asked for again.
    const ProxyRefusalNote proxy = TakeProxyRefusal();
    // The proxy note replaces only a general data-call error. A more precise result, such as a
    // locked session or a wrong password, keeps its own code even when a note is present.
    if (result == Kn4DataCallError && !proxy.text.isEmpty()) {
        LogMessage(QStringLiteral("Data: %1").arg(proxy.text), LogMinimum);
        if (proxy.wantsLogin) {
            // The prompt has to open on the client's thread, and this method may run on another.
            // The prompter is looked up when the queued call runs, not now, so one that has gone
            // by then is simply skipped.
            QMetaObject::invokeMethod(
                this,
                [] {
                    if (ProxyCredentialPrompter* prompter = ProxyCredentialPrompter::ProcessPrompter())
                        prompter->SlotPromptForCredentials();
                },
                Qt::QueuedConnection);
        }
        // Code 811 is turned into 900 here, with the proxy's text as the reason, and the return
        // keeps the generic report below from being sent as well.
        Q_EMIT SEventConnectionFailed(Kn4UnknownError, proxy.text);
        return;
    }
    // The number is kept for support: if status 57 maps to the unknown error, the user reads
    // "Unknown Data Server Error (57).  Please try again."
    if (result == Kn4UnknownError)
        reason = tr("Unknown Data Server Error (%1).  Please try again.").arg(status);
    if (result == Kn4InvalidCertificate) {
        // The call reports only its code; the connection that refused the certificate noted why.
        reason = TakeCertificateRefusal();
        // With no noted reason the log falls back to the standard text for the code, but the
        // signal below still carries the empty reason.
        LogMessage(QStringLiteral("Data: %1").arg(reason.isEmpty() ? ResultText(result) : reason), LogMinimum);
    }
    // For results other than the unknown error and the certificate refusal the reason is empty,
    // and the receiver has to word the message from the code.
    Q_EMIT SEventConnectionFailed(result, reason);
}

void TelarixClient::EventPresentationRequested(const QUuid& call, bool bRequested)
{
    Q_EMIT SEventPresentationRequested(CallGuidText(call), bRequested);
}

void TelarixClient::EventControlRequested(const QUuid& call, bool bRequested)
{
    Q_EMIT SEventControlRequested(CallGuidText(call), bRequested);
}

void TelarixClient::EventMediaRequested(const QUuid& call, zbuint32 ulFourCC, bool bRequested)
{
    Q_EMIT SEventMediaRequested(CallGuidText(call), ulFourCC, bRequested);
}

void TelarixClient::EventMyStatusPresenter(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop)
{
    Q_EMIT SEventMyStatusPresenter(bIAmPresenter, bIAmPresenting, bIAmPresentingDesktop);
}

void TelarixClient::EventPresentationVisible(bool bPresentationVisible, bool bPresentationMinimized)
{
    Q_EMIT SEventPresentationVisible(bPresentationVisible, bPresentationMinimized);
}

void TelarixClient::EventPresentationGranted(const QUuid& call, bool bGranted)
{
    Q_EMIT SEventPresentationGranted(CallGuidText(call), bGranted);
}

void TelarixClient::EventControlGranted(const QUuid& call, bool bGranted)
{
    Q_EMIT SEventControlGranted(CallGuidText(call), bGranted);
}

void TelarixClient::EventMediaGranted(const QUuid& call, zbuint32 ulFourCC, bool bGranted)
{
    Q_EMIT SEventMediaGranted(CallGuidText(call), ulFourCC, bGranted);
}

void TelarixClient::EventRateControl(zbuint32 uSendRate)
{
    Q_EMIT SEventRateControl(uSendRate);
}

void TelarixClient::EventParticipantEnter(const QUuid& call, const QUuid& client, ZB::ETerminalType eTerminalType,
                                          const QString& strUserName)
{
    Q_EMIT SEventParticipantEnter(CallGuidText(call), CallGuidText(client), eTerminalType, strUserName);
}

void TelarixClient::EventParticipantLeave(const QUuid& call)
{
    Q_EMIT SEventParticipantLeave(CallGuidText(call));
}

void TelarixClient::EventServerCommandReceived(const QString& strCommand, bool bPrivate)
{
    Q_EMIT SEventServerCommandReceived(strCommand, bPrivate);
}

void TelarixClient::EventChatReceived(const QUuid& call, const QString& strMessage, bool bPrivate)
{
    Q_EMIT SEventChatReceived(CallGuidText(call), strMessage, bPrivate);
}

void TelarixClient::EventWhiteboardDataReceived(const QUuid& call, const QByteArray& buf, bool bPrivate)
{
    Q_EMIT SEventWhiteboardDataReceived(CallGuidText(call), buf, bPrivate);
}

void TelarixClient::EventClientCommandReceived(const QUuid& call, const QString& strCommand, bool bPrivate)
{
    Q_EMIT SEventClientCommandReceived(CallGuidText(call), strCommand, bPrivate);
}

void TelarixClient::EventEndOfPresentation()
{
    Q_EMIT SEventEndOfPresentation();
}

void TelarixClient::EventPausePresentation()
{
    Q_EMIT SEventPausePresentation();
}

void TelarixClient::EventGetAppWindow(WId* out)
{
    // Answers 0, meaning no window, and accepts a null pointer.
    if (out)
        *out = 0;
}

void TelarixClient::EventUnrecognizedMedia()
{
    // Runs directly on the raising thread, without the queue, as do the other state engine calls
    // below. The engine is optional; without one the notice is dropped.
    if (m_stateEngine)
        m_stateEngine->SetUnrecognizedMedia();
}

void TelarixClient::EventCorruptMedia(const QString& strMessage)
{
    if (m_stateEngine)
        m_stateEngine->SetCorruptMedia(strMessage);
}

void TelarixClient::EventReBootRequired(const QString& strMessage)
{
    if (m_stateEngine)
        m_stateEngine->SetReBootRequired(strMessage);
}

void TelarixClient::EventDriverDisabled(const QString& strMessage)
{
    if (m_stateEngine)
        m_stateEngine->SetDriverDisabled(strMessage);
}

void TelarixClient::EventDriverNotFound(const QString& strMessage)
{
    if (m_stateEngine)
        m_stateEngine->SetDriverNotFound(strMessage);
}

void TelarixClient::EventUsingDriver(bool bUsingDriver)
{
    if (m_stateEngine)
        m_stateEngine->SetUsingDriver(bUsingDriver);
}

void TelarixClient::EventLocalBitmap(const QImage& image)
{
    if (m_stateEngine)
        m_stateEngine->EmitLocalBitmap(image);
}

void TelarixClient::EventTryCloseWindow()
{
    if (m_stateEngine)
        m_stateEngine->EmitTryCloseWindow();
}

void TelarixClient::EventChatReset()
{
    if (m_stateEngine)
        m_stateEngine->EmitChatReset();
}

// ---------------------------------------------------------------------------------------------
// Event relay, GUI thread (the session events and the grants are in their own files)

void TelarixClient::QEventDisplayChanged(zbuint32 x, zbuint32 y, zbuint32 ulBpp)
{
    // A repeated report of the same size and depth stops here, so the viewer is not resized or
    // shown again. After 1920 x 1080 at 32 bits, a second identical event does nothing, but a
    // change of depth alone passes.
    if (int(x) == m_displayWidth && int(y) == m_displayHeight && int(ulBpp) == m_displayBpp)
        return;
    // The new values are stored before the calls below, so that anything they trigger already sees
    // the current size.
    m_displayWidth = int(x);
    m_displayHeight = int(y);
    m_displayBpp = int(ulBpp);
    SetViewerSize(int(x), int(y));
    EmitPresentationInformation();
    SlotShowPresentation(true);
    Q_EMIT SignalDisplayChanged(x, y, ulBpp);
}

void TelarixClient::QEventROIChanged(zbint32 lLeft, zbint32 lTop, zbint32 lRight, zbint32 lBottom)
{
    // Unlike a display change, a region change is not compared with the previous one; each event
    // is passed on.
    EmitPresentationInformation();
    Q_EMIT SignalROIChanged(lLeft, lTop, lRight, lBottom);
}

void TelarixClient::QEventIncoming(QString strCallGuid, QString name)
{
    Q_EMIT SignalIncoming(strCallGuid, name);
}

void TelarixClient::QEventResolving()
{
    Q_EMIT SignalResolving();
}

void TelarixClient::QEventConnecting()
{
    Q_EMIT SignalConnecting();
}

void TelarixClient::QEventPresentationRequested(QString strCallGuid, bool bRequested)
{
    Q_EMIT SignalPresentationRequested(strCallGuid, bRequested);
}

void TelarixClient::QEventControlRequested(QString strCallGuid, bool bRequested)
{
    Q_EMIT SignalControlRequested(strCallGuid, bRequested);
}

void TelarixClient::QEventMediaRequested(QString strCallGuid, zbuint32 ulFourCC, bool bRequested)
{
    Q_EMIT SignalMediaRequested(strCallGuid, ulFourCC, bRequested);
}

void TelarixClient::QEventMyStatusPresenter(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop)
{
    // The current state is stored on each event, while the reported pair remembers what listeners
    // were last told. A signal goes out only when presenting or desktop sharing differs from that
    // pair; a change in bIAmPresenter alone does not send one.
    m_iAmPresenting = bIAmPresenting;
    m_iAmPresentingDesktop = bIAmPresentingDesktop;
    if (bIAmPresenting == m_reportedPresenting && bIAmPresentingDesktop == m_reportedDesktop)
        return;
    m_reportedPresenting = bIAmPresenting;
    m_reportedDesktop = bIAmPresentingDesktop;
    Q_EMIT SignalMyStatusPresenter(bIAmPresenter, bIAmPresenting, bIAmPresentingDesktop);
}

void TelarixClient::QEventPresentationVisible(bool bPresentationVisible, bool bPresentationMinimized)
{
    // Only a real change of either flag is announced. The stored pair must be updated before the
    // emit, or a listener that leads back here would be told the same thing again.
    if (bPresentationVisible == m_presentationVisible && bPresentationMinimized == m_presentationMinimized)
        return;
    m_presentationVisible = bPresentationVisible;
    m_presentationMinimized = bPresentationMinimized;
    Q_EMIT SignalPresentationVisible(bPresentationVisible, bPresentationMinimized);
}

void TelarixClient::QEventMediaGranted(QString strCallGuid, zbuint32 ulFourCC, bool bGranted)
{
    // Text from the relay already has the normal form and passes unchanged; the call matters for a
    // caller that hands in another spelling.
    Q_EMIT SignalMediaGranted(session::NormalizeGuidText(strCallGuid), ulFourCC, bGranted);
}

void TelarixClient::QEventRateControl(zbuint32 uSendRate)
{
    Q_EMIT SignalRateControl(uSendRate);
}

void TelarixClient::QEventParticipantEnter(QString strCallGuid, QString strClientGuid, ZB::ETerminalType eTerminalType,
                                           QString strUserName)
{
    Q_EMIT SignalParticipantEnter(strCallGuid, strClientGuid, eTerminalType, strUserName);
}

void TelarixClient::QEventParticipantLeave(QString strCallGuid)
{
    // Whoever left holds no right any more, even when no revoke came for it (a grant this side
    // made on its own, a server that says nothing): the same id coming back is a newcomer.
    const QString call = session::NormalizeGuidText(strCallGuid);
    // The own id is left out, so rights held by the local user are not revoked on this path. An
    // empty text names nobody in particular and is skipped too.
    if (!call.isEmpty() && call != m_ownCallGuid) {
        // The revokes are plain calls, not queued ones, so both are done before the leave signal
        // goes out. Someone who held control and presented loses control first, then the
        // presentation.
        if (call == m_controllerCall)
            QEventControlGranted(call, false);
        if (call == m_presenterCall)
            QEventPresentationGranted(call, false);
    }
    // Sent last and for every id, the own one included, so listeners hear of lost rights before
    // the participant disappears.
    Q_EMIT SignalParticipantLeave(strCallGuid);
}

void TelarixClient::QEventChatReceived(QString strCallGuid, QString strMessage, bool bPrivate)
{
    Q_EMIT SignalChatReceived(strCallGuid, strMessage, bPrivate);
}

void TelarixClient::QEventWhiteboardDataReceived(QString strCallGuid, QByteArray buf, bool bPrivate)
{
    Q_EMIT SignalWhiteboardDataReceived(strCallGuid, buf, bPrivate);
}

void TelarixClient::QEventEndOfPresentation()
{
    // Zeroing the stored size makes the next presentation count as a change. Without it, a new one
    // with the same size and depth would be dropped as a duplicate in QEventDisplayChanged and
    // never shown.
    m_displayWidth = 0;
    m_displayHeight = 0;
    m_displayBpp = 0;
    SlotShowPresentation(false);
}

void TelarixClient::QEventPausePresentation()
{
}

// ---------------------------------------------------------------------------------------------
// Forwarders

HRESULT TelarixClient::GetPresentationVisible(bool& visible, bool& minimized)
{
    // Both results are set before the library is asked, so the caller reads false, not an
    // uninitialized value, when there is no library.
    visible = false;
    minimized = false;
    if (!m_library)
        return S_FALSE;
    return m_library->GetPresentationVisible(&visible, &minimized);
}

// Both paths return, so the macro has to be the whole body of a method. The call's arguments are
// evaluated only when a library exists, and the do-while form makes it a single statement that
// takes a semicolon.
#define TELARIX_FORWARD(call, without) \
    do {                               \
        if (!m_library)                \
            return without;            \
        return m_library->call;        \
    } while (false)

HRESULT TelarixClient::SetUseDriver(bool b) { TELARIX_FORWARD(SetUseDriver(b), E_FAIL); }
HRESULT TelarixClient::SetUseQep(bool b) { TELARIX_FORWARD(SetUseQep(b), E_FAIL); }
HRESULT TelarixClient::SetUseJp2k(bool b) { TELARIX_FORWARD(SetUseJp2k(b), E_FAIL); }
// The value goes to the library as unsigned, so it has to be zero or more.
HRESULT TelarixClient::SetColorTolerance(int value) { TELARIX_FORWARD(SetColorTolerance(zbuint32(value)), E_FAIL); }
HRESULT TelarixClient::SetViewerSize(int w, int h) { TELARIX_FORWARD(SetViewerSize(w, h), E_FAIL); }
// From here to PlayChat the playback calls answer E_UNEXPECTED without a library, where the
// settings answer E_FAIL. Both are failures for FAILED, but code that compares exact values must
// know the difference.
HRESULT TelarixClient::SetPlaybackDuration(qint64 d) { TELARIX_FORWARD(SetPlaybackDuration(d), E_UNEXPECTED); }
HRESULT TelarixClient::PlayRecording(bool b) { TELARIX_FORWARD(PlayRecording(b), E_UNEXPECTED); }
HRESULT TelarixClient::PausePlayback(bool b) { TELARIX_FORWARD(PausePlayback(b), E_UNEXPECTED); }
HRESULT TelarixClient::PlayFast(bool b) { TELARIX_FORWARD(PlayFast(b), E_UNEXPECTED); }
HRESULT TelarixClient::JumpTo(int position) { TELARIX_FORWARD(JumpTo(position), E_UNEXPECTED); }
HRESULT TelarixClient::StepPlayback(bool b) { TELARIX_FORWARD(StepPlayback(b), E_UNEXPECTED); }
HRESULT TelarixClient::RequestDuration() { TELARIX_FORWARD(RequestDuration(), E_UNEXPECTED); }
HRESULT TelarixClient::PlayChat(bool b) { TELARIX_FORWARD(PlayChat(b), E_UNEXPECTED); }
HRESULT TelarixClient::SetScaled(bool b) { TELARIX_FORWARD(SetScaled(b), E_FAIL); }
HRESULT TelarixClient::SetShareClipboard(bool b) { TELARIX_FORWARD(SetShareClipboard(b), E_FAIL); }
HRESULT TelarixClient::SetAutoRecord(bool b) { TELARIX_FORWARD(SetAutoRecord(b), E_FAIL); }
HRESULT TelarixClient::SetAllowRecord(bool b) { TELARIX_FORWARD(SetAllowRecord(b), E_FAIL); }
HRESULT TelarixClient::SetQuality(int quality) { TELARIX_FORWARD(SetQuality(quality), E_FAIL); }
HRESULT TelarixClient::SetQualityMask(int mask) { TELARIX_FORWARD(SetQualityMask(mask), E_FAIL); }
HRESULT TelarixClient::SetViewerTitle(const QString& title) { TELARIX_FORWARD(SetViewerTitle(title), E_FAIL); }
HRESULT TelarixClient::StartControl() { TELARIX_FORWARD(StartControl(), E_FAIL); }
HRESULT TelarixClient::StopControl() { TELARIX_FORWARD(StopControl(), E_FAIL); }
// Also called by the display change and end of presentation slots, which ignore the result;
// without a library they simply carry on.
HRESULT TelarixClient::SlotShowPresentation(bool b) { TELARIX_FORWARD(ShowPresentation(b), E_FAIL); }

#undef TELARIX_FORWARD

HRESULT TelarixClient::HangUpSession()
{
    // Needs a connected session as well as a library; otherwise it fails without asking the
    // library.
    if (!m_library || !m_connected)
        return E_FAIL;
    return m_library->HangUp();
}

bool TelarixClient::SetApplicationShared(int id, bool share)
{
    // The library answers with a number, and anything but zero counts as done. False can therefore
    // also mean that there is no library.
    return m_library && m_library->SetApplicationShared(zbuint32(id), share) != 0;
}

bool TelarixClient::SetApplicationHidden(int id, bool hide)
{
    return m_library && m_library->SetApplicationHidden(zbuint32(id), hide) != 0;
}

bool TelarixClient::CanPresent()
{
    // The initial false is the answer when there is no library or the library leaves the value
    // alone; the call's own result is not looked at.
    bool value = false;
    if (m_library)
        m_library->GetCanPresent(&value);
    // Asking also refreshes the stored copy, so this is not a pure read, and without a library the
    // copy drops to false.
    m_libraryCanPresent = value;
    return value;
}

namespace {
// Shared by the simple yes-or-no queries below: the getter is passed as a member pointer and
// called on the library. A missing library reads as false, so callers can't tell "no" from "not
// known".
bool ReadFlag(ITelarix* library, HRESULT (ITelarix::*getter)(bool*))
{
    bool value = false;
    if (library)
        (library->*getter)(&value);
    return value;
}
} // namespace

bool TelarixClient::IsDriverAvailable() { return ReadFlag(m_library, &ITelarix::GetDriverAvailable); }
bool TelarixClient::IsDriverInstalled() { return ReadFlag(m_library, &ITelarix::GetDriverInstalled); }
bool TelarixClient::IsDriverPermitted() { return ReadFlag(m_library, &ITelarix::GetDriverPermitted); }
bool TelarixClient::GetAutoRecord() { return ReadFlag(m_library, &ITelarix::GetAutoRecord); }
bool TelarixClient::GetAllowRecord() { return ReadFlag(m_library, &ITelarix::GetAllowRecord); }
bool TelarixClient::GetScaled() { return ReadFlag(m_library, &ITelarix::GetScaled); }
bool TelarixClient::GetHideMe() { return ReadFlag(m_library, &ITelarix::GetHideMe); }

bool TelarixClient::RequestRefresh()
{
    // Only S_OK counts. S_FALSE, though a success code, gives false here.
    return m_library && m_library->RequestRefresh() == S_OK;
}

bool TelarixClient::CanAddVoice() const
{
    // All four conditions must hold: a data connection, no voice preference set, v not set in the
    // session record, and a voice PIN text in it. The record is emptied on disconnect, which also
    // takes the PIN away and makes this false.
    return m_hasData && !m_prefVoice && !m_activeSession.v && !m_activeSession.voippin.isEmpty();
}
