#pragma once

// The one place that knows whether the program is in a call: the voice leg (channel 0, the
// phone's VoIP call) and the data leg (channel 1, the screen-sharing session), whether each is
// connecting, connected and encrypted, the current session's access code, title and dial-in
// numbers, and the media and driver problems the sharing library has reported.
//
// Every change the main window must show is announced by a signal of the companion ZbEvent,
// which lives in the engine's own thread; receivers connect with Qt::QueuedConnection, so no
// receiver ever runs inside the engine's lock.
//
// Threads: every public operation may be called from any thread (the GUI thread, the sharing
// library's threads). One recursive mutex guards all state; signals are emitted while it is
// held, so two changes are announced in the order they were made. The engine object itself
// belongs to the thread that created it (main), which also deletes it.

#include <QImage>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

// Announces the engine's changes. Created by the engine thread (without a parent), so its slot
// runs there; deleted by the engine's destructor.
class ZbEvent : public QObject
{
    Q_OBJECT
public:
    explicit ZbEvent(QObject* parent = nullptr);

    // From the GUI thread (any thread with an event loop): runs SlotInitialize in this object's
    // thread 10 ms from now, so that the receivers connected just before the call find its
    // first two signals.
    void InitializeLater();

Q_SIGNALS:
    void SignalRunningAsAdmin(bool bRunningAsAdmin);
    void SignalSslAvailable(bool bSslAvailable);
    void SignalConnectedData(bool bConnected, bool bOutGoing, bool bEncrypted);
    void SignalConnectedVoip(bool bConnected, bool bOutGoing, bool bEncrypted);
    void SignalConnectedCall(bool bConnected);
    void SignalSessionAccessCode(QString strAccessCode);
    void SignalSessionTitle(QString title);
    void SignalSessionDialInNumbers(QString number1, QString number2);
    void SignalUnrecognizedMedia();
    void SignalCorruptMedia(QString strMessage);
    void SignalReBootRequired(QString strMessage);
    void SignalDriverDisabled(QString strMessage);
    void SignalDriverNotFound(QString strMessage);
    void SignalUsingDriver(bool bUsingDriver);
    void SignalLocalBitmap(QImage rLocalBitmap);
    void SignalTryCloseWindow();
    void SignalChatReset();

public Q_SLOTS:
    // Emits SignalRunningAsAdmin, then SignalSslAvailable, with the platform's answers.
    void SlotInitialize();
};

class ZbStateEngine : public QThread
{
    Q_OBJECT
public:
    // Channels of SetConnecting and SetConnection; the queries read any other value as "either".
    enum EChannel : int {
        ChannelVoice = 0,
        ChannelData = 1,
        ChannelEither = 2,
    };

    // All flags false, all texts empty, no event object, thread not started. The first engine
    // created becomes the process-wide one (Instance) until it is deleted.
    explicit ZbStateEngine(QObject* parent = nullptr);
    // Quits and waits for the thread, then deletes the event object. Owner's thread.
    ~ZbStateEngine() override;

    // The process-wide engine, or null when none exists.
    static ZbStateEngine* Instance();

    // Starts the thread unless it runs and returns once the event object exists, so that
    // whoever connects to Event() afterwards finds it. Returns at once when it already exists.
    // Never call it from the engine thread.
    void Start();

    // The event object; null until the thread has created it. Any thread; no lock.
    ZbEvent* Event() const;

    // When the event object does not exist yet, has the GUI thread show the error dialog
    // "ZbStateEngine not initialized properly" from its event loop. The operation that called
    // it still records its state but cannot announce it.
    void CheckInitialized() const;

    bool IsConnected(int channel) const;
    bool IsDisconnected(int channel) const;
    bool IsConnecting(int channel) const;
    bool IsEncrypted(int channel) const;
    // Either leg connected or connecting.
    bool IsBusy() const;

    // Marks channel 0 or 1 as connecting (other values change nothing); outgoing is not stored.
    // No signal.
    void SetConnecting(int channel, bool outgoing);
    // Records the state of one leg and announces what changed: SignalConnectedData or
    // SignalConnectedVoip when that leg's connected flag changed, and, when whether any leg is
    // connected changed, SignalConnectedCall (preceded, when the last leg went, by the cleared
    // access code, title and dial-in numbers). The data leg's disconnect also clears the access
    // code, silently. The two ids name the connection for the caller and are not stored.
    void SetConnection(const QString& callId, const QString& clientId, int channel, bool connected,
                       bool outgoing, bool encrypted);

    // The session texts, or "N/A" (translated) when empty. Each setter stores its text and
    // emits its signal with the getter's result, also when the text did not change.
    QString GetSessionAccessCode() const;
    void SetSessionAccessCode(const QString& accessCode);
    void ClearSessionAccessCode();
    QString GetSessionTitle() const;
    void SetSessionTitle(const QString& title);
    QString GetDialInNumber1() const;
    QString GetDialInNumber2() const;
    void SetSessionDialInNumbers(const QString& number1, const QString& number2);

    // Media and driver reports of the sharing library: each records the report and emits its
    // signal every time.
    void SetUnrecognizedMedia();
    void SetCorruptMedia(const QString& message);
    void SetReBootRequired(const QString& message);
    void SetDriverDisabled(const QString& message);
    void SetDriverNotFound(const QString& message);
    void SetUsingDriver(bool usingDriver);
    // Reboot required, driver disabled or driver not found.
    bool HasDriverProblem() const;
    // Emits again every recorded report, in the order of the setters above, with its stored
    // text or value; for a window that connected after the reports came in.
    void ReEmitMediaErrors();
    // Forgets every report; no signal.
    void ClearMediaErrors();

    // Pass-through notices from the sharing library: emitted at once, no check, no lock.
    void EmitLocalBitmap(const QImage& image);
    void EmitTryCloseWindow();
    void EmitChatReset();

protected:
    // Creates the event object, disables termination and runs the event loop until quit().
    void run() override;

private:
    // Store and announce; the caller may already hold the lock.
    void UpdateSessionAccessCode(const QString& accessCode);
    void UpdateSessionTitle(const QString& title);
    void UpdateSessionDialInNumbers(const QString& number1, const QString& number2);
    static QString OrNotAvailable(const QString& text);

    // Hands the event object from run() to Start(): guards nothing else. The standard locks
    // (pthread underneath) rather than Qt's futex-based ones, so that ThreadSanitizer sees them.
    std::mutex m_startMutex;
    std::condition_variable m_started;
    std::atomic<ZbEvent*> m_event{nullptr};

    // The state lock: guards every field below. Recursive because the setters call the update
    // steps and ReEmitMediaErrors calls the setters while holding it.
    mutable std::recursive_mutex m_lock;
    bool m_unrecognizedMedia = false;
    bool m_corruptMedia = false;
    bool m_reBootRequired = false;
    bool m_driverDisabled = false;
    bool m_driverNotFound = false;
    bool m_usingDriverReported = false;
    bool m_dataConnecting = false;
    bool m_dataConnected = false;
    bool m_dataEncrypted = false;
    bool m_voiceConnecting = false;
    bool m_voiceConnected = false;
    bool m_voiceEncrypted = false;
    QString m_accessCode;
    QString m_title;
    QString m_dialIn1;
    QString m_dialIn2;
    QString m_corruptMediaMessage;
    QString m_reBootMessage;
    QString m_driverDisabledMessage;
    QString m_driverNotFoundMessage;
    bool m_usingDriver = false;
};
