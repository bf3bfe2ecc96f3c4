// The facade and the library's entry points: every operation reaches the hub's operation of the
// same name with the same arguments and comes back with the hub's result, except the few the
// facade answers or refuses itself; every event reaches the application's sink in the same slot,
// with the same arguments, on the thread that raised it, after the facade's own reactions.

#include "presentation/telarixlib.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Stands for an id passed in by a caller. It differs from kHubUuid, which the recording hub writes
// out, so an id that merely came back from the input cannot be taken for one the hub supplied.
const QUuid kUuid = QUuid::fromString(QStringLiteral("{6a1f7c1e-25d4-4c5e-9a3b-0c8d7e6f5a41}"));
// Written by RecordingHub into QUuid out-parameters while writeOuts is set. Being non-null, it
// also differs from the default QUuid that Outs starts with.
const QUuid kHubUuid = QUuid::fromString(QStringLiteral("{0b9e1d2c-3f4a-4b5c-8d6e-7f8091a2b3c4}"));
// Filled by a lambda at start-up because a fresh QImage has undefined pixels, and Arg reads pixel
// (0,0). Its text is image:3x2:4294901760, the last number being opaque red, 0xffff0000, in
// decimal.
const QImage kImage = [] {
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    return img;
}();

// Arguments as text, so that a call can be compared with another one.
QString Arg(const QString &v) { return QLatin1Char('"') + v + QLatin1Char('"'); }
// An overload for a built-in type has to stand above Call: such types bring no argument-dependent
// lookup, so the template finds just the overloads declared before it.
QString Arg(const QUuid &v) { return v.toString(); }
QString Arg(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString Arg(int v) { return QString::number(v); }
// The prefix keeps equal numbers of different types apart in the text: 37 as an int gives 37, as
// zbuint16 it gives u16:37.
QString Arg(zbuint16 v) { return QStringLiteral("u16:") + QString::number(v); }
QString Arg(zbuint32 v) { return QStringLiteral("u32:") + QString::number(v); }
QString Arg(qint64 v) { return QStringLiteral("i64:") + QString::number(v); }
// Hex keeps zero bytes and unprintable ones visible and comparable; the two bytes of "wb" become
// bytes:7762.
QString Arg(const QByteArray &v) { return QStringLiteral("bytes:") + QString::fromLatin1(v.toHex()); }
// Compares size and the top-left pixel, not the whole picture. A null or empty image has no pixel
// (0,0) to read, so pass one with content.
QString Arg(const QImage &v) { return QStringLiteral("image:%1x%2:%3").arg(v.width()).arg(v.height()).arg(v.pixel(0, 0)); }
// Out-parameters are compared by what the hub writes into them, not by address.
template<class T>
QString Arg(T *p)
{
    // The address is left out on purpose: the direct call and the call through the facade may use
    // different Outs objects and must still give equal text. Without this template a pointer would
    // convert to bool and print as true.
    return p ? QStringLiteral("out") : QStringLiteral("null");
}
// For a sink the address does matter, since the test checks which object was registered. The
// overload is chosen for an exact ITelarixEvents pointer; a pointer to a derived class would match
// the template above and print as out. A null sink prints as sink:0.
QString Arg(ITelarixEvents *p) { return QStringLiteral("sink:") + QString::number(quintptr(p), 16); }

// Builds the text by which calls are compared across the hub, the sink and the expectations:
// Call("SetViewerSize", 800, 600) gives SetViewerSize(800,600). An empty pack gives an empty list
// and so plain brackets, as in Initialize().
template<class... A>
QString Call(const char *name, const A &...args)
{
    // Braced initialisers are evaluated left to right, so the list keeps the order of the
    // arguments.
    QStringList list{Arg(args)...};
    return QString::fromLatin1(name) + QLatin1Char('(') + list.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Out-parameter values of one call.
struct Outs
{
    // Getters with a single string use slot 0, while GetProxy puts host, user and password in
    // slots 1 to 3. The scalars start at false or zero and the strings empty, so a value left
    // unwritten differs from what RecordingHub::Out writes.
    QString s[4];
    bool b[2] = {};
    int i[2] = {};
    zbuint16 u16 = 0;
    zbuint32 u32 = 0;
    QUuid uuid;

    // Compares the fields by hand, so a field added to Outs has to be added here too or a
    // difference in it goes unnoticed. QString treats null and empty as equal, so those two are
    // not told apart.
    bool operator==(const Outs &o) const
    {
        for (int k = 0; k < 4; ++k)
            if (s[k] != o.s[k])
                return false;
        return b[0] == o.b[0] && b[1] == o.b[1] && i[0] == o.i[0] && i[1] == o.i[1] && u16 == o.u16
               && u32 == o.u32 && uuid == o.uuid;
    }
};

// A hub that records every operation, answers with a chosen result and, when asked, writes a
// recognisable value into every out-parameter.
class RecordingHub : public ZB::RefCountObject, public ITelarix
{
public:
    // The journal may be null, in which case calls go just to the hub's own list; the counter may
    // not, because the destructor increments it unconditionally. Both have to outlive the hub.
    RecordingHub(QStringList *journal, std::atomic<int> *destroyed)
        : ZB::RefCountObject(QStringLiteral("RecordingHub")), m_journal(journal), m_destroyed(destroyed)
    {
    }
    // Lets a test see the destruction from outside, since its raw hub pointer can no longer be
    // used to ask once this has run.
    ~RecordingHub() override { ++*m_destroyed; }

    // Both bases declare the reference-counting methods, so these three overrides send them to the
    // one counter in RefCountObject. A reference taken through ITelarix and one released through
    // the other base then balance. They bypass Rec, so reference traffic does not show up in the
    // recorded calls.
    HRESULT QueryInterface(const ZB::GUID &iid, void **out) override { return RefCountObject::QueryInterface(iid, out); }
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }

    // The operations from here to PlayChat share one pattern: offer each out-parameter to Out,
    // then let Rec note the call and return the chosen result. The name given to Rec has to equal
    // the method's name, because expected texts such as HangUp() are compared with it.
    HRESULT Initialize() override { return Rec("Initialize"); }
    HRESULT Uninitialize() override { return Rec("Uninitialize"); }
    HRESULT RestartCapture() override { return Rec("RestartCapture"); }
    HRESULT SetEventSink(ITelarixEvents *sink) override { return Rec("SetEventSink", sink); }
    // The value is written before the call is recorded, but the order does not affect the text:
    // the record says just out or null. The written value is checked separately, through Outs.
    HRESULT GetInfoText(QString *out) override { Out(out); return Rec("GetInfoText", out); }
    HRESULT GetUserName(QString *out) override { Out(out); return Rec("GetUserName", out); }
    HRESULT SetUserName(const QString &name) override { return Rec("SetUserName", name); }
    HRESULT GetPassword(QString *out) override { Out(out); return Rec("GetPassword", out); }
    HRESULT SetPassword(const QString &password) override { return Rec("SetPassword", password); }
    HRESULT GetApplicationName(QString *out) override { Out(out); return Rec("GetApplicationName", out); }
    HRESULT SetApplicationName(const QString &name) override { return Rec("SetApplicationName", name); }
    HRESULT GetViewerTitle(QString *out) override { Out(out); return Rec("GetViewerTitle", out); }
    HRESULT SetViewerTitle(const QString &title) override { return Rec("SetViewerTitle", title); }
    HRESULT GetServer(QString *out) override { Out(out); return Rec("GetServer", out); }
    HRESULT SetServer(const QString &host) override { return Rec("SetServer", host); }
    HRESULT GetPort(zbuint16 *out) override { Out(out); return Rec("GetPort", out); }
    HRESULT SetPort(zbuint16 port) override { return Rec("SetPort", port); }
    HRESULT GetUseSsl(bool *out) override { Out(out); return Rec("GetUseSsl", out); }
    HRESULT SetUseSsl(bool bUseSsl) override { return Rec("SetUseSsl", bUseSsl); }
    // The five out-parameters are filled independently, so a caller may pass null for some of
    // them. With writeOuts set, type and port become 99 and the three strings become the same
    // text.
    HRESULT GetProxy(int *type, QString *host, zbuint16 *port, QString *user, QString *password) override { Out(type); Out(host); Out(port); Out(user); Out(password); return Rec("GetProxy", type, host, port, user, password); }
    HRESULT SetProxy(int type, const QString &host, zbuint16 port, const QString &user, const QString &password) override { return Rec("SetProxy", type, host, port, user, password); }
    HRESULT Connect() override { return Rec("Connect"); }
    HRESULT EnableListening(bool bEnable) override { return Rec("EnableListening", bEnable); }
    HRESULT AcceptCall(bool bAccept) override { return Rec("AcceptCall", bAccept); }
    HRESULT HangUp() override { return Rec("HangUp"); }
    HRESULT GetSessionGuid(QUuid *out) override { Out(out); return Rec("GetSessionGuid", out); }
    HRESULT SetSessionGuid(const QUuid &session) override { return Rec("SetSessionGuid", session); }
    HRESULT GetClientGuid(QUuid *out) override { Out(out); return Rec("GetClientGuid", out); }
    HRESULT SetClientGuid(const QUuid &client) override { return Rec("SetClientGuid", client); }
    HRESULT GetConnected(bool *out) override { Out(out); return Rec("GetConnected", out); }
    HRESULT GetReady(bool *out) override { Out(out); return Rec("GetReady", out); }
    HRESULT GetIAmPresenter(bool *out) override { Out(out); return Rec("GetIAmPresenter", out); }
    HRESULT GetIAmPresenting(bool *out) override { Out(out); return Rec("GetIAmPresenting", out); }
    HRESULT GetReservedFlag(bool *out) override { Out(out); return Rec("GetReservedFlag", out); }
    HRESULT GetIHaveControl(bool *out) override { Out(out); return Rec("GetIHaveControl", out); }
    HRESULT GetViewerSize(int *w, int *h) override { Out(w); Out(h); return Rec("GetViewerSize", w, h); }
    HRESULT SetViewerSize(int w, int h) override { return Rec("SetViewerSize", w, h); }
    HRESULT GetPresentationVisible(bool *visible, bool *minimized) override { Out(visible); Out(minimized); return Rec("GetPresentationVisible", visible, minimized); }
    HRESULT ShowPresentation(bool bShow) override { return Rec("ShowPresentation", bShow); }
    HRESULT GetBitsPerPixel(zbuint32 *out) override { Out(out); return Rec("GetBitsPerPixel", out); }
    HRESULT SetBitsPerPixel(zbuint32 bpp) override { return Rec("SetBitsPerPixel", bpp); }
    HRESULT GetScaled(bool *out) override { Out(out); return Rec("GetScaled", out); }
    HRESULT SetScaled(bool bScaled) override { return Rec("SetScaled", bScaled); }
    HRESULT GetCanPresent(bool *out) override { Out(out); return Rec("GetCanPresent", out); }
    HRESULT GetDriverAvailable(bool *out) override { Out(out); return Rec("GetDriverAvailable", out); }
    HRESULT GetDriverInstalled(bool *out) override { Out(out); return Rec("GetDriverInstalled", out); }
    HRESULT GetDriverPermitted(bool *out) override { Out(out); return Rec("GetDriverPermitted", out); }
    HRESULT GetShareClipboard(bool *out) override { Out(out); return Rec("GetShareClipboard", out); }
    HRESULT SetShareClipboard(bool bShare) override { return Rec("SetShareClipboard", bShare); }
    HRESULT GetAutoRecord(bool *out) override { Out(out); return Rec("GetAutoRecord", out); }
    HRESULT SetAutoRecord(bool bAuto) override { return Rec("SetAutoRecord", bAuto); }
    HRESULT GetAllowRecord(bool *out) override { Out(out); return Rec("GetAllowRecord", out); }
    HRESULT SetAllowRecord(bool bAllow) override { return Rec("SetAllowRecord", bAllow); }
    HRESULT GetFullScreen(bool *out) override { Out(out); return Rec("GetFullScreen", out); }
    HRESULT SetFullScreen(bool bFull) override { return Rec("SetFullScreen", bFull); }
    HRESULT GetDesktopSize(int *w, int *h) override { Out(w); Out(h); return Rec("GetDesktopSize", w, h); }
    HRESULT ChooseShare() override { return Rec("ChooseShare"); }
    HRESULT StartPresentation(bool bAutoShare) override { return Rec("StartPresentation", bAutoShare); }
    HRESULT StopPresentation() override { return Rec("StopPresentation"); }
    HRESULT StartControl() override { return Rec("StartControl"); }
    HRESULT StopControl() override { return Rec("StopControl"); }
    HRESULT RequestPresentation(bool bRequest) override { return Rec("RequestPresentation", bRequest); }
    HRESULT GrantPresentation(const QUuid &call, bool bGrant) override { return Rec("GrantPresentation", call, bGrant); }
    HRESULT RequestControl(bool bRequest) override { return Rec("RequestControl", bRequest); }
    HRESULT GrantControl(const QUuid &call, bool bGrant) override { return Rec("GrantControl", call, bGrant); }
    HRESULT RequestMedia(zbuint32 ulFourCC, bool bRequest) override { return Rec("RequestMedia", ulFourCC, bRequest); }
    HRESULT GrantMedia(const QUuid &call, zbuint32 ulFourCC, bool bGrant) override { return Rec("GrantMedia", call, ulFourCC, bGrant); }
    HRESULT SendChat(const QUuid &to, const QString &text) override { return Rec("SendChat", to, text); }
    HRESULT SendWhiteboardData(const QUuid &to, const QByteArray &data, bool bHelloPacket) override { return Rec("SendWhiteboardData", to, data, bHelloPacket); }
    HRESULT SendCommand(const QUuid &to, const QString &command) override { return Rec("SendCommand", to, command); }
    HRESULT SetViewerInfo(const QString &text) override { return Rec("SetViewerInfo", text); }
    HRESULT GetUseQep(bool *out) override { Out(out); return Rec("GetUseQep", out); }
    HRESULT SetUseQep(bool bUse) override { return Rec("SetUseQep", bUse); }
    HRESULT GetUseJp2k(bool *out) override { Out(out); return Rec("GetUseJp2k", out); }
    HRESULT SetUseJp2k(bool bUse) override { return Rec("SetUseJp2k", bUse); }
    HRESULT GetUseDriver(bool *out) override { Out(out); return Rec("GetUseDriver", out); }
    HRESULT SetUseDriver(bool bUse) override { return Rec("SetUseDriver", bUse); }
    HRESULT GetColorTolerance(zbuint32 *out) override { Out(out); return Rec("GetColorTolerance", out); }
    HRESULT SetColorTolerance(zbuint32 value) override { return Rec("SetColorTolerance", value); }
    HRESULT GetQualityMask(int *out) override { Out(out); return Rec("GetQualityMask", out); }
    HRESULT SetQualityMask(int mask) override { return Rec("SetQualityMask", mask); }
    HRESULT GetQuality(int *out) override { Out(out); return Rec("GetQuality", out); }
    HRESULT SetQuality(int quality) override { return Rec("SetQuality", quality); }
    HRESULT GetHideMe(bool *out) override { Out(out); return Rec("GetHideMe", out); }
    HRESULT SetHideMe(bool bHide) override { return Rec("SetHideMe", bHide); }
    HRESULT RequestRefresh() override { return Rec("RequestRefresh"); }
    // The window id is an input and enters the record with its value, for example
    // IsApplicationShared(u32:7,out), while the answer goes through the out-parameter.
    HRESULT IsApplicationShared(zbuint32 windowId, bool *out) override { Out(out); return Rec("IsApplicationShared", windowId, out); }
    HRESULT SetApplicationShared(zbuint32 windowId, bool bShare) override { return Rec("SetApplicationShared", windowId, bShare); }
    HRESULT IsApplicationHidden(zbuint32 windowId, bool *out) override { Out(out); return Rec("IsApplicationHidden", windowId, out); }
    HRESULT SetApplicationHidden(zbuint32 windowId, bool bHide) override { return Rec("SetApplicationHidden", windowId, bHide); }
    HRESULT GetFullFrameInterval(int *out) override { Out(out); return Rec("GetFullFrameInterval", out); }
    HRESULT SetFullFrameInterval(int n) override { return Rec("SetFullFrameInterval", n); }
    HRESULT GetPlaybackMode(bool *out) override { Out(out); return Rec("GetPlaybackMode", out); }
    HRESULT SetPlaybackMode(bool bPlayback) override { return Rec("SetPlaybackMode", bPlayback); }
    HRESULT SetPlaybackDuration(qint64 duration) override { return Rec("SetPlaybackDuration", duration); }
    HRESULT SetDedicatedRecorder(bool b) override { return Rec("SetDedicatedRecorder", b); }
    HRESULT PlayRecording(bool bPlay) override { return Rec("PlayRecording", bPlay); }
    HRESULT PausePlayback(bool bPause) override { return Rec("PausePlayback", bPause); }
    HRESULT PlayFast(bool bFast) override { return Rec("PlayFast", bFast); }
    HRESULT JumpTo(int position) override { return Rec("JumpTo", position); }
    HRESULT StepPlayback(bool bForward) override { return Rec("StepPlayback", bForward); }
    HRESULT RequestDuration() override { return Rec("RequestDuration"); }
    HRESULT PlayChat(bool bPlay) override { return Rec("PlayChat", bPlay); }

    // The one answer given by all recorded operations until a test changes it. QueryInterface,
    // AddRef and Release do not look at it, so a failure code here leaves reference counting
    // working.
    HRESULT result = S_OK;
    // Off by default, which leaves the caller's variables untouched. The test of refused queries
    // depends on that: a value reset there can only have been reset by the facade.
    bool writeOuts = false;
    // Holds the bare call text; the shared journal holds the same text with hub: in front. Tests
    // clear this list before the step they look at, because construction already leaves entries in
    // it.
    QStringList calls;

private:
    template<class... A>
    HRESULT Rec(const char *name, const A &...args)
    {
        // The text is made once and appended to both lists. There is no lock here, unlike in the
        // sink's recorder, so operations on the hub must not run on two threads at once.
        const QString call = Call(name, args...);
        calls.append(call);
        if (m_journal)
            m_journal->append(QStringLiteral("hub:") + call);
        return result;
    }
    // Overloaded by pointer type, so a method can call Out for each of its out-parameters without
    // naming the value. Each value differs from the default in Outs: true against false, 99
    // against 0, text against an empty string, kHubUuid against the null id. A null pointer is
    // skipped.
    void Out(bool *p) { if (writeOuts && p) *p = true; }
    void Out(int *p) { if (writeOuts && p) *p = 99; }
    void Out(zbuint16 *p) { if (writeOuts && p) *p = 99; }
    void Out(zbuint32 *p) { if (writeOuts && p) *p = 99; }
    void Out(QString *p) { if (writeOuts && p) *p = QStringLiteral("from hub"); }
    void Out(QUuid *p) { if (writeOuts && p) *p = kHubUuid; }

    // Shared with the fixture and, in the ordering test, with the sink, so that one list shows how
    // hub calls and events interleave.
    QStringList *m_journal;
    std::atomic<int> *m_destroyed;
};

// The application's sink: records every event with the thread it arrived on.
class RecordingEvents : public ITelarixEvents
{
public:
    // Without a journal the sink records into its own lists alone, which is enough for tests that
    // do not compare the order with hub calls.
    explicit RecordingEvents(QStringList *journal = nullptr) : m_journal(journal) {}

    void EventDisplayChanged(zbuint32 x, zbuint32 y, zbuint32 ulBpp) override { Rec("EventDisplayChanged", x, y, ulBpp); }
    void EventROIChanged(zbint32 lLeft, zbint32 lTop, zbint32 lRight, zbint32 lBottom) override { Rec("EventROIChanged", lLeft, lTop, lRight, lBottom); }
    void EventIncoming(const QUuid &call, const QString &name) override { Rec("EventIncoming", call, name); }
    void EventResolving() override { Rec("EventResolving"); }
    void EventConnecting() override { Rec("EventConnecting"); }
    void EventConnected(const QUuid &call, bool bEncrypted) override { Rec("EventConnected", call, bEncrypted); }
    void EventDisconnected() override { Rec("EventDisconnected"); }
    void EventConnectionFailed(int eResult) override { Rec("EventConnectionFailed", eResult); }
    void EventPresentationRequested(const QUuid &call, bool bRequested) override { Rec("EventPresentationRequested", call, bRequested); }
    void EventControlRequested(const QUuid &call, bool bRequested) override { Rec("EventControlRequested", call, bRequested); }
    void EventMediaRequested(const QUuid &call, zbuint32 ulFourCC, bool bRequested) override { Rec("EventMediaRequested", call, ulFourCC, bRequested); }
    void EventMyStatusPresenter(bool bIAmPresenter, bool bIAmPresenting, bool bIAmPresentingDesktop) override { Rec("EventMyStatusPresenter", bIAmPresenter, bIAmPresenting, bIAmPresentingDesktop); }
    void EventPresentationVisible(bool bPresentationVisible, bool bPresentationMinimized) override { Rec("EventPresentationVisible", bPresentationVisible, bPresentationMinimized); }
    void EventPresentationGranted(const QUuid &call, bool bGranted) override { Rec("EventPresentationGranted", call, bGranted); }
    void EventControlGranted(const QUuid &call, bool bGranted) override { Rec("EventControlGranted", call, bGranted); }
    void EventMediaGranted(const QUuid &call, zbuint32 ulFourCC, bool bGranted) override { Rec("EventMediaGranted", call, ulFourCC, bGranted); }
    void EventRateControl(zbuint32 uSendRate) override { Rec("EventRateControl", uSendRate); }
    void EventParticipantEnter(const QUuid &call, const QUuid &client, ZB::ETerminalType eTerminalType, const QString &strUserName) override { Rec("EventParticipantEnter", call, client, eTerminalType, strUserName); }
    void EventParticipantLeave(const QUuid &call) override { Rec("EventParticipantLeave", call); }
    void EventServerCommandReceived(const QString &strCommand, bool bPrivate) override { Rec("EventServerCommandReceived", strCommand, bPrivate); }
    void EventChatReceived(const QUuid &call, const QString &strMessage, bool bPrivate) override { Rec("EventChatReceived", call, strMessage, bPrivate); }
    void EventWhiteboardDataReceived(const QUuid &call, const QByteArray &buf, bool bPrivate) override { Rec("EventWhiteboardDataReceived", call, buf, bPrivate); }
    void EventClientCommandReceived(const QUuid &call, const QString &strCommand, bool bPrivate) override { Rec("EventClientCommandReceived", call, strCommand, bPrivate); }
    void EventEndOfPresentation() override { Rec("EventEndOfPresentation"); }
    void EventPausePresentation() override { Rec("EventPausePresentation"); }
    // Writes a non-zero window id so that a test can check the way back: the raiser starts with 0
    // and has to end with 0x5151. The pointer is left out of the recorded text, which is therefore
    // EventGetAppWindow() whether or not it was null.
    void EventGetAppWindow(WId *out) override { if (out) *out = WId(0x5151); Rec("EventGetAppWindow"); }
    void EventUnrecognizedMedia() override { Rec("EventUnrecognizedMedia"); }
    void EventCorruptMedia(const QString &strMessage) override { Rec("EventCorruptMedia", strMessage); }
    void EventReBootRequired(const QString &strMessage) override { Rec("EventReBootRequired", strMessage); }
    void EventDriverDisabled(const QString &strMessage) override { Rec("EventDriverDisabled", strMessage); }
    void EventDriverNotFound(const QString &strMessage) override { Rec("EventDriverNotFound", strMessage); }
    void EventUsingDriver(bool bUsingDriver) override { Rec("EventUsingDriver", bUsingDriver); }
    void EventLocalBitmap(const QImage &rLocalBitmap) override { Rec("EventLocalBitmap", rLocalBitmap); }
    void EventTryCloseWindow() override { Rec("EventTryCloseWindow"); }
    void EventChatReset() override { Rec("EventChatReset"); }

    // Runs inside the event on the raising thread, so a callback that blocks keeps the event in
    // progress. Set it before the event is raised; while empty it is skipped.
    std::function<void()> onLocalBitmap;
    // Filled in step with threads, so the same index in both lists belongs to the same event.
    // Clear them together, or the indexes no longer match.
    QStringList calls;
    QList<QThread *> threads;
    // Guards the two lists, and the journal as far as this sink's own events are concerned;
    // RecordingHub does not take it. A test that reads the lists without the lock must first wait
    // for the raising thread to finish.
    std::mutex mutex;

private:
    template<class... A>
    void Rec(const char *name, const A &...args)
    {
        // The text is built before the lock is taken, which keeps the locked part down to the
        // appends.
        const QString call = Call(name, args...);
        {
            std::lock_guard<std::mutex> guard(mutex);
            calls.append(call);
            // Taken here, inside the call, so it names the thread on which the facade delivered
            // the event rather than the one that created the sink.
            threads.append(QThread::currentThread());
            if (m_journal)
                m_journal->append(QStringLiteral("sink:") + call);
        }
        // The callback runs after the lock is released. It may block for a long time, and while it
        // held the mutex another event arriving at this sink would hang in Rec.
        if (onLocalBitmap && call.startsWith(QStringLiteral("EventLocalBitmap")))
            onLocalBitmap();
    }

    // Not owned and may be null; when set it has to outlive the events delivered to this sink.
    QStringList *m_journal;
};

// One ITelarix operation that can be run against either side: the lambda takes the interface
// pointer, so the same call with the same arguments goes to the recording hub directly or through
// the facade.
struct Operation
{
    // Used for the trace text and also as the key into kOwnAnswers and the table of special
    // results, so it has to be spelled as the method is.
    const char *name;
    // Getters place their results in the Outs they are handed; operations without out-parameters
    // ignore it. The return value is the operation's own result.
    std::function<HRESULT(ITelarix *, Outs &)> call;
};

// Table of the ITelarix operations under test, walked by the forwarding test and by the test
// without a hub. A new operation needs a row here, and the expected total of 103 in the forwarding
// test has to rise with it.
const std::vector<Operation> &Operations()
{
    // The arguments are picked to survive the facade's own checks and to show damage: the viewer
    // size is 37 by 37 because a zero side is refused, flags are true rather than the default
    // false, and the playback duration 123456789012 does not fit in 32 bits, so a narrowing on the
    // way would change the text. The order matters too: HangUp comes before the sending operations
    // and ends the session they need.
    static const std::vector<Operation> ops = {
        {"Initialize", [](ITelarix *t, Outs &o) { (void)o; return t->Initialize(); }},
        {"Uninitialize", [](ITelarix *t, Outs &o) { (void)o; return t->Uninitialize(); }},
        {"RestartCapture", [](ITelarix *t, Outs &o) { (void)o; return t->RestartCapture(); }},
        {"SetEventSink", [](ITelarix *t, Outs &o) { (void)o; return t->SetEventSink(nullptr); }},
        {"GetInfoText", [](ITelarix *t, Outs &o) { (void)o; return t->GetInfoText(&o.s[0]); }},
        {"GetUserName", [](ITelarix *t, Outs &o) { (void)o; return t->GetUserName(&o.s[0]); }},
        {"SetUserName", [](ITelarix *t, Outs &o) { (void)o; return t->SetUserName(QStringLiteral("text-SetUserName")); }},
        {"GetPassword", [](ITelarix *t, Outs &o) { (void)o; return t->GetPassword(&o.s[0]); }},
        {"SetPassword", [](ITelarix *t, Outs &o) { (void)o; return t->SetPassword(QStringLiteral("text-SetPassword")); }},
        {"GetApplicationName", [](ITelarix *t, Outs &o) { (void)o; return t->GetApplicationName(&o.s[0]); }},
        {"SetApplicationName", [](ITelarix *t, Outs &o) { (void)o; return t->SetApplicationName(QStringLiteral("text-SetApplicationName")); }},
        {"GetViewerTitle", [](ITelarix *t, Outs &o) { (void)o; return t->GetViewerTitle(&o.s[0]); }},
        {"SetViewerTitle", [](ITelarix *t, Outs &o) { (void)o; return t->SetViewerTitle(QStringLiteral("text-SetViewerTitle")); }},
        {"GetServer", [](ITelarix *t, Outs &o) { (void)o; return t->GetServer(&o.s[0]); }},
        {"SetServer", [](ITelarix *t, Outs &o) { (void)o; return t->SetServer(QStringLiteral("text-SetServer")); }},
        {"GetPort", [](ITelarix *t, Outs &o) { (void)o; return t->GetPort(&o.u16); }},
        {"SetPort", [](ITelarix *t, Outs &o) { (void)o; return t->SetPort(zbuint16(4433)); }},
        {"GetUseSsl", [](ITelarix *t, Outs &o) { (void)o; return t->GetUseSsl(&o.b[0]); }},
        {"SetUseSsl", [](ITelarix *t, Outs &o) { (void)o; return t->SetUseSsl(true); }},
        {"GetProxy", [](ITelarix *t, Outs &o) { (void)o; return t->GetProxy(&o.i[0], &o.s[1], &o.u16, &o.s[2], &o.s[3]); }},
        {"SetProxy", [](ITelarix *t, Outs &o) { (void)o; return t->SetProxy(37, QStringLiteral("text-SetProxy"), zbuint16(4433), QStringLiteral("text-SetProxy"), QStringLiteral("text-SetProxy")); }},
        {"Connect", [](ITelarix *t, Outs &o) { (void)o; return t->Connect(); }},
        {"EnableListening", [](ITelarix *t, Outs &o) { (void)o; return t->EnableListening(true); }},
        {"AcceptCall", [](ITelarix *t, Outs &o) { (void)o; return t->AcceptCall(true); }},
        {"HangUp", [](ITelarix *t, Outs &o) { (void)o; return t->HangUp(); }},
        {"GetSessionGuid", [](ITelarix *t, Outs &o) { (void)o; return t->GetSessionGuid(&o.uuid); }},
        {"SetSessionGuid", [](ITelarix *t, Outs &o) { (void)o; return t->SetSessionGuid(kUuid); }},
        {"GetClientGuid", [](ITelarix *t, Outs &o) { (void)o; return t->GetClientGuid(&o.uuid); }},
        {"SetClientGuid", [](ITelarix *t, Outs &o) { (void)o; return t->SetClientGuid(kUuid); }},
        {"GetConnected", [](ITelarix *t, Outs &o) { (void)o; return t->GetConnected(&o.b[0]); }},
        {"GetReady", [](ITelarix *t, Outs &o) { (void)o; return t->GetReady(&o.b[0]); }},
        {"GetIAmPresenter", [](ITelarix *t, Outs &o) { (void)o; return t->GetIAmPresenter(&o.b[0]); }},
        {"GetIAmPresenting", [](ITelarix *t, Outs &o) { (void)o; return t->GetIAmPresenting(&o.b[0]); }},
        {"GetReservedFlag", [](ITelarix *t, Outs &o) { (void)o; return t->GetReservedFlag(&o.b[0]); }},
        {"GetIHaveControl", [](ITelarix *t, Outs &o) { (void)o; return t->GetIHaveControl(&o.b[0]); }},
        {"GetViewerSize", [](ITelarix *t, Outs &o) { (void)o; return t->GetViewerSize(&o.i[0], &o.i[1]); }},
        {"SetViewerSize", [](ITelarix *t, Outs &o) { (void)o; return t->SetViewerSize(37, 37); }},
        {"GetPresentationVisible", [](ITelarix *t, Outs &o) { (void)o; return t->GetPresentationVisible(&o.b[0], &o.b[1]); }},
        {"ShowPresentation", [](ITelarix *t, Outs &o) { (void)o; return t->ShowPresentation(true); }},
        {"GetBitsPerPixel", [](ITelarix *t, Outs &o) { (void)o; return t->GetBitsPerPixel(&o.u32); }},
        {"SetBitsPerPixel", [](ITelarix *t, Outs &o) { (void)o; return t->SetBitsPerPixel(zbuint32(0x4B4D5250)); }},
        {"GetScaled", [](ITelarix *t, Outs &o) { (void)o; return t->GetScaled(&o.b[0]); }},
        {"SetScaled", [](ITelarix *t, Outs &o) { (void)o; return t->SetScaled(true); }},
        {"GetCanPresent", [](ITelarix *t, Outs &o) { (void)o; return t->GetCanPresent(&o.b[0]); }},
        {"GetDriverAvailable", [](ITelarix *t, Outs &o) { (void)o; return t->GetDriverAvailable(&o.b[0]); }},
        {"GetDriverInstalled", [](ITelarix *t, Outs &o) { (void)o; return t->GetDriverInstalled(&o.b[0]); }},
        {"GetDriverPermitted", [](ITelarix *t, Outs &o) { (void)o; return t->GetDriverPermitted(&o.b[0]); }},
        {"GetShareClipboard", [](ITelarix *t, Outs &o) { (void)o; return t->GetShareClipboard(&o.b[0]); }},
        {"SetShareClipboard", [](ITelarix *t, Outs &o) { (void)o; return t->SetShareClipboard(true); }},
        {"GetAutoRecord", [](ITelarix *t, Outs &o) { (void)o; return t->GetAutoRecord(&o.b[0]); }},
        {"SetAutoRecord", [](ITelarix *t, Outs &o) { (void)o; return t->SetAutoRecord(true); }},
        {"GetAllowRecord", [](ITelarix *t, Outs &o) { (void)o; return t->GetAllowRecord(&o.b[0]); }},
        {"SetAllowRecord", [](ITelarix *t, Outs &o) { (void)o; return t->SetAllowRecord(true); }},
        {"GetFullScreen", [](ITelarix *t, Outs &o) { (void)o; return t->GetFullScreen(&o.b[0]); }},
        {"SetFullScreen", [](ITelarix *t, Outs &o) { (void)o; return t->SetFullScreen(true); }},
        {"GetDesktopSize", [](ITelarix *t, Outs &o) { (void)o; return t->GetDesktopSize(&o.i[0], &o.i[1]); }},
        {"ChooseShare", [](ITelarix *t, Outs &o) { (void)o; return t->ChooseShare(); }},
        {"StartPresentation", [](ITelarix *t, Outs &o) { (void)o; return t->StartPresentation(true); }},
        {"StopPresentation", [](ITelarix *t, Outs &o) { (void)o; return t->StopPresentation(); }},
        {"StartControl", [](ITelarix *t, Outs &o) { (void)o; return t->StartControl(); }},
        {"StopControl", [](ITelarix *t, Outs &o) { (void)o; return t->StopControl(); }},
        {"RequestPresentation", [](ITelarix *t, Outs &o) { (void)o; return t->RequestPresentation(true); }},
        {"GrantPresentation", [](ITelarix *t, Outs &o) { (void)o; return t->GrantPresentation(kUuid, true); }},
        {"RequestControl", [](ITelarix *t, Outs &o) { (void)o; return t->RequestControl(true); }},
        {"GrantControl", [](ITelarix *t, Outs &o) { (void)o; return t->GrantControl(kUuid, true); }},
        {"RequestMedia", [](ITelarix *t, Outs &o) { (void)o; return t->RequestMedia(zbuint32(0x4B4D5250), true); }},
        {"GrantMedia", [](ITelarix *t, Outs &o) { (void)o; return t->GrantMedia(kUuid, zbuint32(0x4B4D5250), true); }},
        {"SendChat", [](ITelarix *t, Outs &o) { (void)o; return t->SendChat(kUuid, QStringLiteral("text-SendChat")); }},
        {"SendWhiteboardData", [](ITelarix *t, Outs &o) { (void)o; return t->SendWhiteboardData(kUuid, QByteArray("wb-SendWhiteboardData"), true); }},
        {"SendCommand", [](ITelarix *t, Outs &o) { (void)o; return t->SendCommand(kUuid, QStringLiteral("text-SendCommand")); }},
        {"SetViewerInfo", [](ITelarix *t, Outs &o) { (void)o; return t->SetViewerInfo(QStringLiteral("text-SetViewerInfo")); }},
        {"GetUseQep", [](ITelarix *t, Outs &o) { (void)o; return t->GetUseQep(&o.b[0]); }},
        {"SetUseQep", [](ITelarix *t, Outs &o) { (void)o; return t->SetUseQep(true); }},
        {"GetUseJp2k", [](ITelarix *t, Outs &o) { (void)o; return t->GetUseJp2k(&o.b[0]); }},
        {"SetUseJp2k", [](ITelarix *t, Outs &o) { (void)o; return t->SetUseJp2k(true); }},
        {"GetUseDriver", [](ITelarix *t, Outs &o) { (void)o; return t->GetUseDriver(&o.b[0]); }},
        {"SetUseDriver", [](ITelarix *t, Outs &o) { (void)o; return t->SetUseDriver(true); }},
        {"GetColorTolerance", [](ITelarix *t, Outs &o) { (void)o; return t->GetColorTolerance(&o.u32); }},
        {"SetColorTolerance", [](ITelarix *t, Outs &o) { (void)o; return t->SetColorTolerance(zbuint32(0x4B4D5250)); }},
        {"GetQualityMask", [](ITelarix *t, Outs &o) { (void)o; return t->GetQualityMask(&o.i[0]); }},
        {"SetQualityMask", [](ITelarix *t, Outs &o) { (void)o; return t->SetQualityMask(37); }},
        {"GetQuality", [](ITelarix *t, Outs &o) { (void)o; return t->GetQuality(&o.i[0]); }},
        {"SetQuality", [](ITelarix *t, Outs &o) { (void)o; return t->SetQuality(37); }},
        {"GetHideMe", [](ITelarix *t, Outs &o) { (void)o; return t->GetHideMe(&o.b[0]); }},
        {"SetHideMe", [](ITelarix *t, Outs &o) { (void)o; return t->SetHideMe(true); }},
        {"RequestRefresh", [](ITelarix *t, Outs &o) { (void)o; return t->RequestRefresh(); }},
        {"IsApplicationShared", [](ITelarix *t, Outs &o) { (void)o; return t->IsApplicationShared(zbuint32(0x4B4D5250), &o.b[0]); }},
        {"SetApplicationShared", [](ITelarix *t, Outs &o) { (void)o; return t->SetApplicationShared(zbuint32(0x4B4D5250), true); }},
        {"IsApplicationHidden", [](ITelarix *t, Outs &o) { (void)o; return t->IsApplicationHidden(zbuint32(0x4B4D5250), &o.b[0]); }},
        {"SetApplicationHidden", [](ITelarix *t, Outs &o) { (void)o; return t->SetApplicationHidden(zbuint32(0x4B4D5250), true); }},
        {"GetFullFrameInterval", [](ITelarix *t, Outs &o) { (void)o; return t->GetFullFrameInterval(&o.i[0]); }},
        {"SetFullFrameInterval", [](ITelarix *t, Outs &o) { (void)o; return t->SetFullFrameInterval(37); }},
        {"GetPlaybackMode", [](ITelarix *t, Outs &o) { (void)o; return t->GetPlaybackMode(&o.b[0]); }},
        {"SetPlaybackMode", [](ITelarix *t, Outs &o) { (void)o; return t->SetPlaybackMode(true); }},
        {"SetPlaybackDuration", [](ITelarix *t, Outs &o) { (void)o; return t->SetPlaybackDuration(qint64(123456789012)); }},
        {"SetDedicatedRecorder", [](ITelarix *t, Outs &o) { (void)o; return t->SetDedicatedRecorder(true); }},
        {"PlayRecording", [](ITelarix *t, Outs &o) { (void)o; return t->PlayRecording(true); }},
        {"PausePlayback", [](ITelarix *t, Outs &o) { (void)o; return t->PausePlayback(true); }},
        {"PlayFast", [](ITelarix *t, Outs &o) { (void)o; return t->PlayFast(true); }},
        {"JumpTo", [](ITelarix *t, Outs &o) { (void)o; return t->JumpTo(37); }},
        {"StepPlayback", [](ITelarix *t, Outs &o) { (void)o; return t->StepPlayback(true); }},
        {"RequestDuration", [](ITelarix *t, Outs &o) { (void)o; return t->RequestDuration(); }},
        {"PlayChat", [](ITelarix *t, Outs &o) { (void)o; return t->PlayChat(true); }},
    };
    return ops;
}

// One sink event that can be raised on a plain RecordingEvents, to obtain the expected record, or
// on the facade, to see what it passes on.
struct Event
{
    const char *name;
    // The window id is a reference so that EventGetAppWindow can hand its answer back to the test;
    // the other events leave it alone.
    std::function<void(ITelarixEvents *, WId &)> raise;
};

// Table of the sink's events, 35 rows, a number the delivery test checks. A new event needs a row
// here and, if the capture side raises it, its name in IsCaptureEvent as well.
const std::vector<Event> &Events()
{
    // Arguments avoid defaults so that a lost one shows: ids are non-null, flags true, texts carry
    // the event's name, and the region uses -5 so that a lost sign would change the record.
    static const std::vector<Event> events = {
        {"EventDisplayChanged", [](ITelarixEvents *e, WId &w) { (void)w; e->EventDisplayChanged(zbuint32(1234567), zbuint32(1234567), zbuint32(1234567)); }},
        {"EventROIChanged", [](ITelarixEvents *e, WId &w) { (void)w; e->EventROIChanged(zbint32(-5), zbint32(-5), zbint32(-5), zbint32(-5)); }},
        {"EventIncoming", [](ITelarixEvents *e, WId &w) { (void)w; e->EventIncoming(kUuid, QStringLiteral("text-EventIncoming")); }},
        {"EventResolving", [](ITelarixEvents *e, WId &w) { (void)w; e->EventResolving(); }},
        {"EventConnecting", [](ITelarixEvents *e, WId &w) { (void)w; e->EventConnecting(); }},
        {"EventConnected", [](ITelarixEvents *e, WId &w) { (void)w; e->EventConnected(kUuid, true); }},
        {"EventDisconnected", [](ITelarixEvents *e, WId &w) { (void)w; e->EventDisconnected(); }},
        {"EventConnectionFailed", [](ITelarixEvents *e, WId &w) { (void)w; e->EventConnectionFailed(107); }},
        {"EventPresentationRequested", [](ITelarixEvents *e, WId &w) { (void)w; e->EventPresentationRequested(kUuid, true); }},
        {"EventControlRequested", [](ITelarixEvents *e, WId &w) { (void)w; e->EventControlRequested(kUuid, true); }},
        {"EventMediaRequested", [](ITelarixEvents *e, WId &w) { (void)w; e->EventMediaRequested(kUuid, zbuint32(1234567), true); }},
        {"EventMyStatusPresenter", [](ITelarixEvents *e, WId &w) { (void)w; e->EventMyStatusPresenter(true, true, true); }},
        {"EventPresentationVisible", [](ITelarixEvents *e, WId &w) { (void)w; e->EventPresentationVisible(true, true); }},
        {"EventPresentationGranted", [](ITelarixEvents *e, WId &w) { (void)w; e->EventPresentationGranted(kUuid, true); }},
        {"EventControlGranted", [](ITelarixEvents *e, WId &w) { (void)w; e->EventControlGranted(kUuid, true); }},
        {"EventMediaGranted", [](ITelarixEvents *e, WId &w) { (void)w; e->EventMediaGranted(kUuid, zbuint32(1234567), true); }},
        {"EventRateControl", [](ITelarixEvents *e, WId &w) { (void)w; e->EventRateControl(zbuint32(1234567)); }},
        {"EventParticipantEnter", [](ITelarixEvents *e, WId &w) { (void)w; e->EventParticipantEnter(kUuid, kUuid, ZB::ETerminalType(3), QStringLiteral("text-EventParticipantEnter")); }},
        {"EventParticipantLeave", [](ITelarixEvents *e, WId &w) { (void)w; e->EventParticipantLeave(kUuid); }},
        {"EventServerCommandReceived", [](ITelarixEvents *e, WId &w) { (void)w; e->EventServerCommandReceived(QStringLiteral("text-EventServerCommandReceived"), true); }},
        {"EventChatReceived", [](ITelarixEvents *e, WId &w) { (void)w; e->EventChatReceived(kUuid, QStringLiteral("text-EventChatReceived"), true); }},
        {"EventWhiteboardDataReceived", [](ITelarixEvents *e, WId &w) { (void)w; e->EventWhiteboardDataReceived(kUuid, QByteArray("wb"), true); }},
        {"EventClientCommandReceived", [](ITelarixEvents *e, WId &w) { (void)w; e->EventClientCommandReceived(kUuid, QStringLiteral("text-EventClientCommandReceived"), true); }},
        {"EventEndOfPresentation", [](ITelarixEvents *e, WId &w) { (void)w; e->EventEndOfPresentation(); }},
        {"EventPausePresentation", [](ITelarixEvents *e, WId &w) { (void)w; e->EventPausePresentation(); }},
        {"EventGetAppWindow", [](ITelarixEvents *e, WId &w) { (void)w; e->EventGetAppWindow(&w); }},
        {"EventUnrecognizedMedia", [](ITelarixEvents *e, WId &w) { (void)w; e->EventUnrecognizedMedia(); }},
        {"EventCorruptMedia", [](ITelarixEvents *e, WId &w) { (void)w; e->EventCorruptMedia(QStringLiteral("text-EventCorruptMedia")); }},
        {"EventReBootRequired", [](ITelarixEvents *e, WId &w) { (void)w; e->EventReBootRequired(QStringLiteral("text-EventReBootRequired")); }},
        {"EventDriverDisabled", [](ITelarixEvents *e, WId &w) { (void)w; e->EventDriverDisabled(QStringLiteral("text-EventDriverDisabled")); }},
        {"EventDriverNotFound", [](ITelarixEvents *e, WId &w) { (void)w; e->EventDriverNotFound(QStringLiteral("text-EventDriverNotFound")); }},
        {"EventUsingDriver", [](ITelarixEvents *e, WId &w) { (void)w; e->EventUsingDriver(true); }},
        {"EventLocalBitmap", [](ITelarixEvents *e, WId &w) { (void)w; e->EventLocalBitmap(kImage); }},
        {"EventTryCloseWindow", [](ITelarixEvents *e, WId &w) { (void)w; e->EventTryCloseWindow(); }},
        {"EventChatReset", [](ITelarixEvents *e, WId &w) { (void)w; e->EventChatReset(); }},
    };
    return events;
}

// Tells the delivery test which events to raise from a second thread instead of the test's own.
bool IsCaptureEvent(const QString &name)
{
    // The names must match the rows of Events() exactly. A misspelt one would quietly be raised on
    // the test's thread, which is why the test also counts that five events took the other path.
    static const QStringList capture = {"EventReBootRequired", "EventDriverDisabled", "EventDriverNotFound",
                                        "EventUsingDriver", "EventLocalBitmap"};
    return capture.contains(name);
}

// Gives each test a fresh facade together with three views of it: telarix for what the application
// calls, events for what the hub raises, and facade for the concrete class. The journal gathers
// hub calls, outline changes and, if a test wires it up, sink events in a single order.
class FacadeTest : public ::testing::Test
{
protected:
    // A facade over a recording hub, held through one ITelarix reference as CreateTelarix hands it out.
    void Make(bool withHub = true)
    {
        // The facade gets its hub from this factory instead of creating a real one. The lambda
        // captures the fixture by pointer, which is valid because the fixture outlives the facade.
        // Tests read hub right after Make, so they count on the factory having run by then.
        auto *lib = new ZB::TelarixLib(nullptr, QStringLiteral("ZB TL"), [this, withHub](QWidget *) {
            ZB::TelarixHub h;
            // Returns the structure with neither a hub nor an outline callback; the fixture's hub
            // pointer then stays null and must not be used in that test.
            if (!withHub)
                return h;
            // The fixture keeps a plain pointer for looking at the hub and setting its answers,
            // and takes no reference of its own. The hub's life is thus governed by the facade,
            // which the test of the last release relies on.
            hub = new RecordingHub(&journal, &hubsDestroyed);
            h.telarix = hub;
            // Outline changes go into the same journal as hub calls, without a prefix, for example
            // outline(true,true,false), so their place relative to the passed-on event can be
            // checked.
            h.showOutline = [this](bool a, bool b, bool c) { journal.append(Call("outline", a, b, c)); };
            return h;
        });
        facade = lib;
        // This takes the one counted reference: the construction test finds a count of 1
        // afterwards. facade and events are uncounted pointers to the same object and end with it.
        // A failed assertion here leaves Make but not the calling test.
        ASSERT_EQ(lib->QueryInterface(ZB::IID_ITelarix, reinterpret_cast<void **>(&telarix)), S_OK);
        events = lib;
    }
    // Releases the facade unless the test has done so itself; ReleaseTelarix sets the pointer to
    // null, so there is no second release. Sinks local to a test body are already gone at this
    // point, which is why tests unregister them before returning.
    void TearDown() override
    {
        if (telarix)
            ReleaseTelarix(&telarix);
    }

    // Has to outlive the hub, which still writes its Uninitialize entry while the facade is being
    // released. TearDown does that release before the members are destroyed.
    QStringList journal;
    // Lives in the fixture rather than in the hub so that it can be read after the hub is gone.
    std::atomic<int> hubsDestroyed{0};
    // Null until the factory runs and dangling once the facade has released the hub.
    RecordingHub *hub = nullptr;
    ZB::TelarixLib *facade = nullptr;
    ITelarix *telarix = nullptr;
    ITelarixEvents *events = nullptr;
};

// Operations whose result does not simply come from the hub, so the forwarding test leaves them
// out and the next test covers them. Uninitialize is among them although it does reach the hub,
// because the facade replaces the hub's result.
const QStringList kOwnAnswers = {"Initialize", "Uninitialize", "SetEventSink", "GetConnected"};

} // namespace

// Checks the state right after Make: the hub has been initialised first and given its sink second,
// with no other call in between.
TEST_F(FacadeTest, ConstructionInitialisesTheHubAndBecomesItsSink)
{
    Make();
    // The cast is needed twice over: it selects the Arg overload that prints the address, and it
    // yields the address of the ITelarixEvents part, which may differ from the facade's own
    // address under multiple inheritance.
    EXPECT_EQ(hub->calls, (QStringList{"Initialize()", Call("SetEventSink", static_cast<ITelarixEvents *>(facade))}));
    EXPECT_EQ(facade->GetDebugName(), QStringLiteral("TelarixLib.ZB TL"));
    // A count of 1 means the facade holds the sole reference to the hub, so releasing the facade
    // can destroy it.
    EXPECT_EQ(hub->GetRefCount(), 1);
    EXPECT_EQ(facade->GetRefCount(), 1);
}

// Compares two runs of the same table row, first straight on the hub and then through the facade.
// The direct run supplies the expected call text, result and out values, so no expectations are
// written out for the individual operations.
TEST_F(FacadeTest, EveryOperationReachesTheHubsSameOperationWithItsResult)
{
    Make();
    // Without this the getters would write nothing on either side, and equal Outs would prove
    // nothing about values coming through.
    hub->writeOuts = true;
    int n = 0;
    for (const Operation &op : Operations()) {
        if (kOwnAnswers.contains(QLatin1String(op.name)))
            continue;
        SCOPED_TRACE(op.name);
        // The sending operations go through only in a session.
        events->EventConnected(kUuid, false);
        // A different result for each operation, 0x101 for the first and 0x163 for the
        // ninety-ninth, so that a fixed answer or one left over from the previous row is caught.
        hub->result = HRESULT(0x100 + ++n);

        // Cleared after the connect event, so that the list holds just what the operation itself
        // causes.
        hub->calls.clear();
        Outs direct;
        const HRESULT expected = op.call(hub, direct);
        const QStringList expectedCalls = hub->calls;
        // Without exactly one recorded call the comparison below would have no sound reference, so
        // the test stops here.
        ASSERT_EQ(expectedCalls.size(), 1);

        hub->calls.clear();
        Outs viaFacade;
        EXPECT_EQ(op.call(telarix, viaFacade), expected);
        // Comparing whole lists catches an extra hub call as well as a missing or altered one.
        EXPECT_EQ(hub->calls, expectedCalls);
        EXPECT_TRUE(viaFacade == direct);
    }
    // The table has 103 rows and the four in kOwnAnswers are skipped. The count catches a dropped
    // row and also a name in kOwnAnswers that no longer matches a row.
    EXPECT_EQ(n, 103 - 4);
}

// The hub is set to an answer that differs from the expected one, so a result that had simply been
// passed through would show.
TEST_F(FacadeTest, OwnAnswersOfInitializeUninitializeSinkAndConnected)
{
    Make();
    hub->calls.clear();
    hub->result = E_FAIL;
    EXPECT_EQ(telarix->Initialize(), S_OK);
    EXPECT_TRUE(hub->calls.isEmpty());

    hub->result = S_OK;
    // The hub says S_OK and is really called, yet the caller gets S_FALSE: the facade forwards
    // this operation but gives its own answer.
    EXPECT_EQ(telarix->Uninitialize(), S_FALSE);
    EXPECT_EQ(hub->calls, QStringList{"Uninitialize()"});

    RecordingEvents sink;
    hub->calls.clear();
    // The result tells whether a sink is now registered: S_OK for a real one, S_FALSE after null.
    // The hub is not told, since its sink remains the facade itself.
    EXPECT_EQ(telarix->SetEventSink(&sink), S_OK);
    EXPECT_EQ(telarix->SetEventSink(nullptr), S_FALSE);
    EXPECT_TRUE(hub->calls.isEmpty());

    // Starts as true so that the false read afterwards must have been written by the facade; no
    // connect event has been raised yet.
    bool connected = true;
    hub->result = E_NOTIMPL;
    EXPECT_EQ(telarix->GetConnected(&connected), S_OK);
    EXPECT_FALSE(connected);
    // A null out-parameter is refused here by the facade, whereas the flag queries that the hub
    // answers pass the null on.
    EXPECT_EQ(telarix->GetConnected(nullptr), E_POINTER);
    EXPECT_TRUE(hub->calls.isEmpty());
}

// Walks the connected flag through its changes and checks after them that GetConnected and the
// three sending operations agree with it.
TEST_F(FacadeTest, ConnectedFlagFollowsEventsAndGatesSending)
{
    Make();
    // The results come back in the order chat, command, whiteboard. The calls use both a given
    // recipient and the null id, and the gate treats them alike.
    auto sendAll = [this] {
        return QList<HRESULT>{telarix->SendChat(kUuid, QStringLiteral("hi")),
                              telarix->SendCommand(QUuid(), QStringLiteral("cmd")),
                              telarix->SendWhiteboardData(QUuid(), QByteArray("x"), false)};
    };
    // A failed query is reported from inside the helper, so the caller need only look at the flag.
    auto connected = [this] {
        bool c = false;
        EXPECT_EQ(telarix->GetConnected(&c), S_OK);
        return c;
    };
    const QList<HRESULT> refused{E_UNEXPECTED, E_UNEXPECTED, E_UNEXPECTED};
    // The hub would accept the sends, so a refusal below must come from the facade.
    hub->result = S_OK;

    hub->calls.clear();
    EXPECT_EQ(sendAll(), refused);
    EXPECT_TRUE(hub->calls.isEmpty());

    // Without a registered sink the reactions still take effect.
    EXPECT_EQ(telarix->SetEventSink(nullptr), S_FALSE);
    events->EventConnected(kUuid, true);
    EXPECT_TRUE(connected());
    EXPECT_EQ(sendAll(), (QList<HRESULT>{S_OK, S_OK, S_OK}));
    // The list was last cleared before the refused sends, so a total of 3 also shows that neither
    // the connect event nor the GetConnected query made a hub call.
    EXPECT_EQ(hub->calls.size(), 3);

    // A failed connection drops the flag just as a disconnect does; the code is passed along and
    // plays no part in the check.
    events->EventConnectionFailed(104);
    EXPECT_FALSE(connected());
    hub->calls.clear();
    EXPECT_EQ(sendAll(), refused);
    EXPECT_TRUE(hub->calls.isEmpty());

    // Connects again first, since the flag is already false here and the disconnect would
    // otherwise have nothing to change.
    events->EventConnected(kUuid, false);
    events->EventDisconnected();
    EXPECT_FALSE(connected());

    // HangUp clears the flag before asking the hub, also when the hub has nothing to end.
    events->EventConnected(kUuid, false);
    hub->result = S_FALSE;
    hub->calls.clear();
    EXPECT_EQ(telarix->HangUp(), S_FALSE);
    EXPECT_EQ(hub->calls, QStringList{"HangUp()"});
    EXPECT_FALSE(connected());
}

// Either side being zero is enough for a refusal, so both are tried separately, and the hub must
// not hear of them.
TEST_F(FacadeTest, ViewerSizeWithAZeroSideIsRefused)
{
    Make();
    hub->calls.clear();
    EXPECT_EQ(telarix->SetViewerSize(0, 600), E_UNEXPECTED);
    EXPECT_EQ(telarix->SetViewerSize(800, 0), E_UNEXPECTED);
    EXPECT_TRUE(hub->calls.isEmpty());
    // A result other than S_OK shows that the accepted size returns the hub's own answer. The
    // unequal sides also show that width and height keep their order.
    hub->result = S_FALSE;
    EXPECT_EQ(telarix->SetViewerSize(800, 600), S_FALSE);
    EXPECT_EQ(hub->calls, QStringList{"SetViewerSize(800,600)"});
}

// The facade sets certain out-parameters to a neutral value before asking the hub, so a caller who
// ignores the failure does not read an old value. The variables start with something else to make
// that reset visible.
TEST_F(FacadeTest, RefusedQueriesLeaveFalseZeroOrTheNullId)
{
    Make();
    hub->result = E_FAIL;   // and the hub writes nothing
    struct Case
    {
        const char *name;
        // Reduces each query to a single bool pointer; that lets the two window queries, which
        // also take an id, share the loop with the plain getters.
        std::function<HRESULT(bool *)> call;
    };
    const std::vector<Case> flags = {
        {"GetReady", [this](bool *o) { return telarix->GetReady(o); }},
        {"GetIAmPresenter", [this](bool *o) { return telarix->GetIAmPresenter(o); }},
        {"GetIAmPresenting", [this](bool *o) { return telarix->GetIAmPresenting(o); }},
        {"GetReservedFlag", [this](bool *o) { return telarix->GetReservedFlag(o); }},
        {"GetIHaveControl", [this](bool *o) { return telarix->GetIHaveControl(o); }},
        {"GetScaled", [this](bool *o) { return telarix->GetScaled(o); }},
        {"GetCanPresent", [this](bool *o) { return telarix->GetCanPresent(o); }},
        {"GetDriverAvailable", [this](bool *o) { return telarix->GetDriverAvailable(o); }},
        {"GetDriverInstalled", [this](bool *o) { return telarix->GetDriverInstalled(o); }},
        {"GetDriverPermitted", [this](bool *o) { return telarix->GetDriverPermitted(o); }},
        {"GetShareClipboard", [this](bool *o) { return telarix->GetShareClipboard(o); }},
        {"GetAutoRecord", [this](bool *o) { return telarix->GetAutoRecord(o); }},
        {"GetAllowRecord", [this](bool *o) { return telarix->GetAllowRecord(o); }},
        {"GetFullScreen", [this](bool *o) { return telarix->GetFullScreen(o); }},
        {"GetUseQep", [this](bool *o) { return telarix->GetUseQep(o); }},
        {"GetUseJp2k", [this](bool *o) { return telarix->GetUseJp2k(o); }},
        {"GetUseDriver", [this](bool *o) { return telarix->GetUseDriver(o); }},
        {"GetHideMe", [this](bool *o) { return telarix->GetHideMe(o); }},
        {"IsApplicationShared", [this](bool *o) { return telarix->IsApplicationShared(7, o); }},
        {"IsApplicationHidden", [this](bool *o) { return telarix->IsApplicationHidden(7, o); }},
        {"GetPlaybackMode", [this](bool *o) { return telarix->GetPlaybackMode(o); }},
    };
    for (const Case &c : flags) {
        SCOPED_TRACE(c.name);
        // Set again for each query, since the previous one has left its own variable false and a
        // false start would hide a missing reset.
        bool out = true;
        EXPECT_EQ(c.call(&out), E_FAIL);
        EXPECT_FALSE(out);
        EXPECT_EQ(c.call(nullptr), E_FAIL);   // a null out reaches the hub untouched
    }

    // The 5 is a marker that differs from the zero expected after the reset.
    zbuint32 tolerance = 5;
    int mask = 5, quality = 5, interval = 5, w = 5, h = 5;
    QUuid session = kUuid;
    telarix->GetColorTolerance(&tolerance);
    telarix->GetQualityMask(&mask);
    telarix->GetQuality(&quality);
    telarix->GetFullFrameInterval(&interval);
    telarix->GetDesktopSize(&w, &h);
    telarix->GetSessionGuid(&session);
    EXPECT_EQ(tolerance, 0u);
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(quality, 0);
    EXPECT_EQ(interval, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(w, 5);   // only the height is reset beforehand
    EXPECT_TRUE(session.isNull());

    // Queries outside that list are left to the hub.
    zbuint16 port = 5;
    // GetPort reaches the hub without a reset, so the marker is still there after the failure;
    // callers of such queries have to check the result before using the value.
    EXPECT_EQ(telarix->GetPort(&port), E_FAIL);
    EXPECT_EQ(port, 5);
}

// Runs the whole operation table on a facade whose factory gave no hub, then checks that events
// still get through.
TEST_F(FacadeTest, WithoutHubOperationsAnswerWithoutForwarding)
{
    Make(false);
    EXPECT_EQ(facade->GetHub(), nullptr);
    // Lists the operations that answer with something else; a row not named here is expected to
    // give E_UNEXPECTED. The entry for SetEventSink is S_FALSE because the table passes a null
    // sink.
    const QMap<QString, HRESULT> special = {{"Initialize", S_OK},     {"Uninitialize", S_FALSE},
                                            {"SetEventSink", S_FALSE}, {"GetConnected", S_OK},
                                            {"HangUp", E_FAIL},        {"RequestRefresh", E_FAIL},
                                            {"GetPlaybackMode", S_OK}, {"GetSessionGuid", S_OK}};
    for (const Operation &op : Operations()) {
        SCOPED_TRACE(op.name);
        // Raised before each row because HangUp clears the flag on the way. While connected, the
        // sending operations are refused for want of a hub and not by the session check, which
        // gives the same code.
        events->EventConnected(kUuid, false);
        Outs o;
        // Markers for the two queries that succeed without a hub: they have to turn into false and
        // the null id.
        o.b[0] = true;
        o.uuid = kUuid;
        EXPECT_EQ(op.call(telarix, o), special.value(QLatin1String(op.name), E_UNEXPECTED));
        if (QLatin1String(op.name) == QLatin1String("GetPlaybackMode")) {
            EXPECT_FALSE(o.b[0]);
        }
        if (QLatin1String(op.name) == QLatin1String("GetSessionGuid")) {
            EXPECT_TRUE(o.uuid.isNull());
        }
    }

    // Events still reach the sink; the reactions that need a hub do nothing.
    RecordingEvents sink;
    telarix->SetEventSink(&sink);
    events->EventMyStatusPresenter(true, true, true);
    events->EventEndOfPresentation();
    EXPECT_EQ(sink.calls, (QStringList{"EventMyStatusPresenter(true,true,true)", "EventEndOfPresentation()"}));
    // No outline entry can come from this facade, since the factory returned before setting the
    // callback; the event above must cope with its absence.
    EXPECT_EQ(journal.filter(QStringLiteral("outline")).size(), 0);
    telarix->SetEventSink(nullptr);
}

// Raises the same event twice, on a plain sink for the expected record and on the facade for the
// real one. Equal records show that the slot and the arguments were kept.
TEST_F(FacadeTest, EveryEventReachesTheSinkInItsSlotOnTheRaisingThread)
{
    Make();
    RecordingEvents sink;
    ASSERT_EQ(telarix->SetEventSink(&sink), S_OK);
    QThread *const gui = QThread::currentThread();

    int captureEvents = 0;
    for (const Event &ev : Events()) {
        SCOPED_TRACE(ev.name);
        RecordingEvents direct;
        WId directWindow = 0;
        ev.raise(&direct, directWindow);

        // Both lists are emptied together so that index 0 below belongs to the event being tested.
        sink.calls.clear();
        sink.threads.clear();
        WId window = 0;
        QThread *raisedOn = gui;
        if (IsCaptureEvent(QLatin1String(ev.name))) {
            // The capture side raises these on its own thread.
            ++captureEvents;
            // QThread::create hands ownership to the caller, hence the unique_ptr. The lambda
            // refers to local variables, so the thread has to end before this block does.
            std::unique_ptr<QThread> capture(QThread::create([&] {
                raisedOn = QThread::currentThread();
                ev.raise(events, window);
            }));
            capture->start();
            // Waiting also makes it possible to read the sink's lists and raisedOn without a lock
            // afterwards.
            ASSERT_TRUE(capture->wait(10000));
            EXPECT_NE(raisedOn, gui);
        } else {
            ev.raise(events, window);
        }
        ASSERT_EQ(sink.calls, direct.calls);
        ASSERT_EQ(sink.threads.size(), 1);
        // The facade must deliver directly on the raising thread. A queued hand-over to the test's
        // thread would fail here or leave the record empty.
        EXPECT_EQ(sink.threads[0], raisedOn);
        // For EventGetAppWindow both sides hold 0x5151; for the other events both are still 0.
        EXPECT_EQ(window, directWindow);   // what the sink writes reaches the raiser
    }
    // Guards the loop itself: a name that stopped matching would lower the first count, and a
    // dropped row the second.
    EXPECT_EQ(captureEvents, 5);
    EXPECT_EQ(Events().size(), 35u);
    telarix->SetEventSink(nullptr);
}

// The sink writes to the fixture's journal here, so the facade's reactions and the passed-on
// events land in one list and their order can be compared.
TEST_F(FacadeTest, ReactionsComeBeforeTheEventIsPassedOn)
{
    Make();
    RecordingEvents sink(&journal);
    telarix->SetEventSink(&sink);
    // Removes the hub calls made during construction, which would otherwise stand before the
    // entries being compared.
    journal.clear();

    events->EventMyStatusPresenter(true, true, false);
    events->EventEndOfPresentation();
    EXPECT_EQ(journal, (QStringList{"outline(true,true,false)", "sink:EventMyStatusPresenter(true,true,false)",
                                    "hub:ShowPresentation(false)", "sink:EventEndOfPresentation()"}));

    // The same without a sink: the window is still hidden and the outline still follows.
    telarix->SetEventSink(nullptr);
    // The second half raises the two events in the opposite order and with other flags, so the
    // expected list cannot be met by leftovers from the first.
    journal.clear();
    events->EventEndOfPresentation();
    events->EventMyStatusPresenter(false, false, false);
    EXPECT_EQ(journal, (QStringList{"hub:ShowPresentation(false)", "outline(false,false,false)"}));
}

// Follows the end of the facade through the journal and the counter, which belong to the fixture
// and remain readable once the hub is gone.
TEST_F(FacadeTest, ReleasingTheLastReferenceUninitialisesAndDestroysTheHub)
{
    Make();
    // Uninitialising by hand first shows that the final release does it again regardless, so the
    // hub has to accept a second Uninitialize.
    EXPECT_EQ(telarix->Uninitialize(), S_FALSE);
    telarix->SetEventSink(nullptr);
    hub->calls.clear();
    journal.clear();
    // From here on the hub and facade pointers dangle and may not be used. The telarix pointer is
    // set to null, which also keeps TearDown from releasing a second time.
    ASSERT_EQ(ReleaseTelarix(&telarix), S_OK);
    EXPECT_EQ(telarix, nullptr);
    EXPECT_EQ(journal, QStringList{"hub:Uninitialize()"});
    EXPECT_EQ(hubsDestroyed, 1);
}

// Checks the COM-style contract: success adds a reference the caller must give back, failure adds
// none and clears the out-parameter.
TEST_F(FacadeTest, QueryInterfaceAnswersItsOwnIds)
{
    Make();
    // A non-null marker, set again before the unsupported id, so that the null found afterwards
    // must have been written by QueryInterface.
    void *view = reinterpret_cast<void *>(1);
    EXPECT_EQ(facade->QueryInterface(ZB::IID_ITelarix, nullptr), E_POINTER);
    ASSERT_EQ(facade->QueryInterface(ZB::IID_ITelarix, &view), S_OK);
    EXPECT_EQ(view, static_cast<void *>(telarix));
    // One reference from Make and one from the query just made; the line below gives the second
    // back.
    EXPECT_EQ(facade->GetRefCount(), 2);
    static_cast<ITelarix *>(view)->Release();
    ASSERT_EQ(facade->QueryInterface(ZB::IID_IBaseObject, &view), S_OK);
    // The pointer must be cast to the interface that was asked for, because a void pointer carries
    // no type and other base classes may sit at other addresses.
    static_cast<ZB::IBaseObject *>(view)->Release();
    view = reinterpret_cast<void *>(1);
    EXPECT_EQ(facade->QueryInterface(ZB::IID_INetworkNotification, &view), E_NOTIMPL);
    EXPECT_EQ(view, nullptr);
    // Back to the fixture's single reference, which shows that the refused query did not leave one
    // behind.
    EXPECT_EQ(facade->GetRefCount(), 1);
}

// Once SetEventSink returns, the application may destroy its old sink, so the call has to wait
// until an event still running inside that sink has left it. The test holds an event open and
// checks that the call does not return meanwhile.
TEST_F(FacadeTest, ChangingTheSinkWaitsForACaptureEventInProgress)
{
    Make();
    RecordingEvents sink;
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, mayLeave = false;
    // Runs on the capture thread inside the sink. It announces that it has arrived and then stays
    // until mayLeave is set; the predicate keeps a spurious wake-up from ending the event early.
    sink.onLocalBitmap = [&] {
        std::unique_lock<std::mutex> lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return mayLeave; });
    };
    telarix->SetEventSink(&sink);

    std::thread capture([&] { events->EventLocalBitmap(kImage); });
    {
        std::unique_lock<std::mutex> lock(m);
        // Unregistering may start only after the event is inside the sink, or it could win the
        // race and finish at once. The predicate also covers a notification sent before this wait
        // began.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
    }
    // The async policy forces a separate thread. A deferred call would run only in get(), and
    // wait_for would report deferred instead of timeout.
    auto unregistered = std::async(std::launch::async, [&] { return telarix->SetEventSink(nullptr); });
    // While the sink is still inside the event, unregistering must not complete.
    EXPECT_EQ(unregistered.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    {
        std::lock_guard<std::mutex> lock(m);
        // Set under the same mutex the callback waits with, so the change cannot slip in between
        // its check of the flag and its going to sleep.
        mayLeave = true;
    }
    cv.notify_all();
    // Now that the sink has returned, the call completes, with S_FALSE because no sink is
    // registered any more.
    EXPECT_EQ(unregistered.get(), S_FALSE);
    // Needed before the function ends: the thread's lambda refers to local variables, and
    // destroying a joinable std::thread terminates the program.
    capture.join();
}

// Needs no fixture, since no facade is created. Creating without a place for the result gives
// E_POINTER, while releasing gives E_FAIL both for a null address and for an address that holds a
// null pointer.
TEST(TelarixEntryPoints, NullArguments)
{
    EXPECT_EQ(CreateTelarix(nullptr, nullptr), E_POINTER);
    ITelarix *none = nullptr;
    EXPECT_EQ(ReleaseTelarix(&none), E_FAIL);
    EXPECT_EQ(ReleaseTelarix(nullptr), E_FAIL);
}
