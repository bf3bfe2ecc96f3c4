/*
 * Holds the call, session and media state behind one recursive lock and announces changes through
 * a ZbEvent that run() creates in the engine thread. Start() blocks until that object is
 * published, so it belongs before the first setter whose signal matters. Setters lock, store and
 * then emit from the calling thread while still holding the lock; without an event object they
 * store only. SetConnection reuses the Update steps to clear the session texts, and
 * ReEmitMediaErrors replays stored reports through the ordinary setters, both relying on the lock
 * being recursive.
 */
#include "foundation/zbstateengine.h"

#include "foundation/dialogs.h"
#include "foundation/utils.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace {

// Atomic because Instance() takes no lock.
std::atomic<ZbStateEngine*> g_engine{nullptr};

} // namespace

ZbEvent::ZbEvent(QObject* parent) : QObject(parent) {}

void ZbEvent::InitializeLater()
{
    QTimer::singleShot(10, this, &ZbEvent::SlotInitialize);
}

void ZbEvent::SlotInitialize()
{
    bool admin = false;
    IsRunningAsAdmin(admin);
    Q_EMIT SignalRunningAsAdmin(admin);
    bool ssl = false;
    IsSslAvailable(ssl);
    Q_EMIT SignalSslAvailable(ssl);
}

ZbStateEngine::ZbStateEngine(QObject* parent) : QThread(parent)
{
    setObjectName(QStringLiteral("ZB KN4 State Engine"));
    // A failed exchange overwrites its first argument with the value found, so a local is passed.
    // A second engine finds a non-null pointer and leaves the first one in place.
    ZbStateEngine* none = nullptr;
    g_engine.compare_exchange_strong(none, this);
}

ZbStateEngine::~ZbStateEngine()
{
    // The order matters: the event object belongs to the engine thread, so it may be deleted here
    // only once wait() has seen that thread end. If the thread was never started, wait() returns
    // at once and the delete gets null.
    quit();
    wait();
    delete m_event.exchange(nullptr);
    // Clears the process-wide pointer only if it names this engine, so deleting a second engine
    // does not unregister the first.
    ZbStateEngine* self = this;
    g_engine.compare_exchange_strong(self, nullptr);
}

ZbStateEngine* ZbStateEngine::Instance()
{
    return g_engine.load();
}

void ZbStateEngine::Start()
{
    // The engine thread must not wait here: it would be waiting for a notification that it alone
    // can send.
    if (m_event.load() || QThread::currentThread() == this)
        return;
    start();
    std::unique_lock locker(m_startMutex);
    // The predicate is checked before sleeping, so a thread that published its event object before
    // this point causes no wait.
    m_started.wait(locker, [this] { return m_event.load() != nullptr; });
}

ZbEvent* ZbStateEngine::Event() const
{
    return m_event.load();
}

void ZbStateEngine::run()
{
    // A restart after quit() keeps the object its receivers are connected to.
    if (!m_event.load()) {
        // Created here rather than in the constructor because a QObject belongs to the thread that
        // creates it.
        auto* event = new ZbEvent;
        // Storing under the mutex keeps the store from falling between Start()'s check of the
        // predicate and its sleep, where the wake-up would be lost. The lock ends with this block,
        // before the event loop starts.
        const std::lock_guard locker(m_startMutex);
        m_event.store(event);
        m_started.notify_all();
    }
    // A thread killed by terminate() would never release a mutex it held.
    QThread::setTerminationEnabled(false);
    exec();
}

void ZbStateEngine::CheckInitialized() const
{
    if (m_event.load())
        return;
    // A box may only be shown by the GUI thread, and never inside the state lock (a setter
    // called by ReEmitMediaErrors holds it): the box always waits for the GUI thread's event
    // loop. Several callers racing ahead of the thread's start get one box between them.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [] { ShowErrorDialogOnce(QStringLiteral("ZbStateEngine not initialized properly")); },
            Qt::QueuedConnection);
    }
}

bool ZbStateEngine::IsConnected(int channel) const
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    switch (channel) {
    case ChannelVoice:
        return m_voiceConnected;
    case ChannelData:
        return m_dataConnected;
    default:
        return m_voiceConnected || m_dataConnected;
    }
}

// For ChannelEither this means that both legs are down: with voice connected and data not, it is
// false for ChannelEither and true for ChannelData.
bool ZbStateEngine::IsDisconnected(int channel) const
{
    return !IsConnected(channel);
}

bool ZbStateEngine::IsConnecting(int channel) const
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    switch (channel) {
    case ChannelVoice:
        return m_voiceConnecting;
    case ChannelData:
        return m_dataConnecting;
    default:
        return m_voiceConnecting || m_dataConnecting;
    }
}

bool ZbStateEngine::IsEncrypted(int channel) const
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    switch (channel) {
    case ChannelVoice:
        return m_voiceEncrypted;
    case ChannelData:
        return m_dataEncrypted;
    default:
        return m_voiceEncrypted || m_dataEncrypted;
    }
}

bool ZbStateEngine::IsBusy() const
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    return m_voiceConnected || m_dataConnected || m_voiceConnecting || m_dataConnecting;
}

// The flag stays set, and IsBusy() true, until SetConnection is called for the same channel, so a
// failed attempt must be reported there as well.
void ZbStateEngine::SetConnecting(int channel, bool outgoing)
{
    Q_UNUSED(outgoing);
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    if (channel == ChannelVoice)
        m_voiceConnecting = true;
    else if (channel == ChannelData)
        m_dataConnecting = true;
}

// Works by comparing the flags before and after the change, so repeating a state emits nothing.
// Example: voice up emits Voip(true) and Call(true); data up then emits only Data(true); voice
// down emits only Voip(false); data down emits Data(false), the three cleared texts and
// Call(false).
void ZbStateEngine::SetConnection(const QString& callId, const QString& clientId, int channel, bool connected,
                                  bool outgoing, bool encrypted)
{
    Q_UNUSED(callId);
    Q_UNUSED(clientId);
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    // Must be read before the assignments below, which overwrite the flags they are compared with.
    const bool wasData = m_dataConnected;
    const bool wasVoice = m_voiceConnected;
    const bool wasCall = wasData || wasVoice;

    if (channel == ChannelVoice) {
        // Any result ends the attempt, whether the leg came up or not.
        m_voiceConnecting = false;
        m_voiceConnected = connected;
        // Stored as passed even on a disconnect, so IsEncrypted() then answers with the caller's
        // last value.
        m_voiceEncrypted = encrypted;
    } else if (channel == ChannelData) {
        m_dataConnecting = false;
        m_dataConnected = connected;
        m_dataEncrypted = encrypted;
        if (!connected)
            m_accessCode.clear();
    } else {
        return;
    }

    ZbEvent* event = m_event.load();
    if (m_dataConnected != wasData && event)
        Q_EMIT event->SignalConnectedData(m_dataConnected, outgoing, m_dataEncrypted);
    if (m_voiceConnected != wasVoice && event)
        Q_EMIT event->SignalConnectedVoip(m_voiceConnected, outgoing, m_voiceEncrypted);
    const bool isCall = m_dataConnected || m_voiceConnected;
    if (isCall != wasCall) {
        // Clearing before SignalConnectedCall means that a receiver told of the call's end has
        // already been sent the empty texts. The Update steps lock again, which the recursive
        // mutex allows.
        if (!isCall) {
            UpdateSessionAccessCode(QString());
            UpdateSessionTitle(QString());
            UpdateSessionDialInNumbers(QString(), QString());
        }
        if (event)
            Q_EMIT event->SignalConnectedCall(isCall);
    }
}

// The placeholder is never stored: the field stays empty and the translation is looked up at each
// read or signal.
QString ZbStateEngine::OrNotAvailable(const QString& text)
{
    return text.isEmpty() ? tr("N/A") : text;
}

QString ZbStateEngine::GetSessionAccessCode() const
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    return OrNotAvailable(m_accessCode);
}

void ZbStateEngine::SetSessionAccessCode(const QString& accessCode)
{
    CheckInitialized();
    UpdateSessionAccessCode(accessCode);
}

void ZbStateEngine::ClearSessionAccessCode()
{
    SetSessionAccessCode(QString());
}

// Leaves out CheckInitialized, which the public setter and SetConnection have each run already.
void ZbStateEngine::UpdateSessionAccessCode(const QString& accessCode)
{
    const std::lock_guard locker(m_lock);
    m_accessCode = accessCode;
    if (ZbEvent* event = m_event.load())
        Q_EMIT event->SignalSessionAccessCode(OrNotAvailable(m_accessCode));
}

QString ZbStateEngine::GetSessionTitle() const
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    return OrNotAvailable(m_title);
}

void ZbStateEngine::SetSessionTitle(const QString& title)
{
    CheckInitialized();
    UpdateSessionTitle(title);
}

void ZbStateEngine::UpdateSessionTitle(const QString& title)
{
    const std::lock_guard locker(m_lock);
    m_title = title;
    if (ZbEvent* event = m_event.load())
        Q_EMIT event->SignalSessionTitle(OrNotAvailable(m_title));
}

// Each number is read under its own lock, so a change can fall between two getter calls; the
// signal delivers both numbers as one pair.
QString ZbStateEngine::GetDialInNumber1() const
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    return OrNotAvailable(m_dialIn1);
}

QString ZbStateEngine::GetDialInNumber2() const
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    return OrNotAvailable(m_dialIn2);
}

void ZbStateEngine::SetSessionDialInNumbers(const QString& number1, const QString& number2)
{
    CheckInitialized();
    UpdateSessionDialInNumbers(number1, number2);
}

void ZbStateEngine::UpdateSessionDialInNumbers(const QString& number1, const QString& number2)
{
    const std::lock_guard locker(m_lock);
    m_dialIn1 = number1;
    m_dialIn2 = number2;
    if (ZbEvent* event = m_event.load())
        Q_EMIT event->SignalSessionDialInNumbers(OrNotAvailable(m_dialIn1), OrNotAvailable(m_dialIn2));
}

void ZbStateEngine::SetUnrecognizedMedia()
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    m_unrecognizedMedia = true;
    if (ZbEvent* event = m_event.load())
        Q_EMIT event->SignalUnrecognizedMedia();
}

// One message is kept per kind of report: a newer one replaces it, and that is what
// ReEmitMediaErrors sends.
void ZbStateEngine::SetCorruptMedia(const QString& message)
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    m_corruptMedia = true;
    m_corruptMediaMessage = message;
    if (ZbEvent* event = m_event.load())
        Q_EMIT event->SignalCorruptMedia(message);
}

void ZbStateEngine::SetReBootRequired(const QString& message)
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    m_reBootRequired = true;
    m_reBootMessage = message;
    if (ZbEvent* event = m_event.load())
        Q_EMIT event->SignalReBootRequired(message);
}

void ZbStateEngine::SetDriverDisabled(const QString& message)
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    m_driverDisabled = true;
    m_driverDisabledMessage = message;
    if (ZbEvent* event = m_event.load())
        Q_EMIT event->SignalDriverDisabled(message);
}

void ZbStateEngine::SetDriverNotFound(const QString& message)
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    m_driverNotFound = true;
    m_driverNotFoundMessage = message;
    if (ZbEvent* event = m_event.load())
        Q_EMIT event->SignalDriverNotFound(message);
}

void ZbStateEngine::SetUsingDriver(bool usingDriver)
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    // Needed beside the value because false is a valid report; m_usingDriver alone could not tell
    // it from no report at all.
    m_usingDriverReported = true;
    m_usingDriver = usingDriver;
    if (ZbEvent* event = m_event.load())
        Q_EMIT event->SignalUsingDriver(usingDriver);
}

// Unrecognized or corrupt media does not count as a driver problem.
bool ZbStateEngine::HasDriverProblem() const
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    return m_reBootRequired || m_driverDisabled || m_driverNotFound;
}

void ZbStateEngine::ReEmitMediaErrors()
{
    CheckInitialized();
    // Held across the whole replay so that another thread cannot clear or change a report halfway
    // through.
    const std::lock_guard locker(m_lock);
    // The setters overwrite the stored texts, so pass copies.
    if (m_unrecognizedMedia)
        SetUnrecognizedMedia();
    if (m_corruptMedia)
        SetCorruptMedia(QString(m_corruptMediaMessage));
    if (m_reBootRequired)
        SetReBootRequired(QString(m_reBootMessage));
    if (m_driverDisabled)
        SetDriverDisabled(QString(m_driverDisabledMessage));
    if (m_driverNotFound)
        SetDriverNotFound(QString(m_driverNotFoundMessage));
    if (m_usingDriverReported)
        SetUsingDriver(m_usingDriver);
}

void ZbStateEngine::ClearMediaErrors()
{
    CheckInitialized();
    const std::lock_guard locker(m_lock);
    m_unrecognizedMedia = false;
    m_corruptMedia = false;
    m_reBootRequired = false;
    m_driverDisabled = false;
    m_driverNotFound = false;
    m_usingDriverReported = false;
    m_corruptMediaMessage.clear();
    m_reBootMessage.clear();
    m_driverDisabledMessage.clear();
    m_driverNotFoundMessage.clear();
    m_usingDriver = false;
}

// Nothing is stored, so a notice sent before the event object exists is lost and cannot be
// replayed.
void ZbStateEngine::EmitLocalBitmap(const QImage& image)
{
    if (ZbEvent* event = m_event.load())
        Q_EMIT event->SignalLocalBitmap(image);
}

void ZbStateEngine::EmitTryCloseWindow()
{
    if (ZbEvent* event = m_event.load())
        Q_EMIT event->SignalTryCloseWindow();
}

void ZbStateEngine::EmitChatReset()
{
    if (ZbEvent* event = m_event.load())
        Q_EMIT event->SignalChatReset();
}
