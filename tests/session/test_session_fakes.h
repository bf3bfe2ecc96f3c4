/*
 * Test doubles for what surrounds the session client, built to be steered through public fields
 * and read back as text. FactoryOf gives the client a FakeTelarix, whose operations mostly pass
 * through one recording helper that appends a line and returns a preset result; the test then
 * compares calls() or callsOf() with the lines it expects. The phone and roster fakes keep similar
 * text logs of dials and flag changes, while the setup fake just answers from its fields. Answers
 * have to be set before the client asks, and setters do not feed back into getters. The test owns
 * the fakes, which must outlive the client that uses them.
 */
#pragma once

// Fakes of the session client's neighbours: a sharing library that records every operation as
// one line of text ("Name(arg,arg)", ids as upper-case braced text) and answers as told, a phone,
// a roster and a preference set.

#include "session/sessiontypes.h"
#include "capture/portalcontrol.h"
#include "session/telarixclient.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <initializer_list>

namespace sessiontest {

class FakeTelarix : public ITelarix
{
public:
    // What the getters answer.
    bool canPresent = true;
    // Drives both the out value and the result code of GetIAmPresenting. StartPresentation and
    // StopPresentation leave it alone, so a test that needs the state to change sets it by hand.
    bool iAmPresenting = false;
    // ChooseShare and Connect have results of their own, so one of them can fail while the other
    // operations go on succeeding.
    HRESULT chooseShareResult = S_OK;
    HRESULT connectResult = S_OK;
    // Returned by the recording helper, so a failure code here reaches the operations that end in
    // it. Those with a fixed or separate result, such as Uninitialize, Connect and GetProxy, do
    // not change.
    HRESULT defaultResult = S_OK;
    int proxyType = 0;
    QString proxyHost;
    zbuint16 proxyPort = 0;
    // The last sink passed to SetEventSink, not owned. A test can raise library events through it,
    // and it is null before a sink is set and after it is taken away.
    ITelarixEvents* sink = nullptr;
    // Starts at 0 and is raised by one for each library the factory hands out, so balanced use
    // brings it back to 0.
    int refs = 0;

    // Every recorded operation, in order.
    QStringList calls() const
    {
        QMutexLocker locker(&m_lock);
        return m_calls;
    }
    // The recorded operations whose names are among those given.
    QStringList callsOf(const QStringList& names) const
    {
        QStringList picked;
        for (const QString& call : calls())
            if (names.contains(call.section(QLatin1Char('('), 0, 0)))
                picked << call;
        return picked;
    }
    // Empties the log alone; preset answers, the sink and the reference count stay, so a test can
    // drop the set-up calls and look at what follows.
    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_calls.clear();
    }

    // Offers no other interface: the out pointer is set to null when there is one, and the
    // reference count does not move.
    HRESULT QueryInterface(const ZB::GUID&, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    zbint32 AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, because the object belongs to the test.
    zbint32 Release() override { return --refs; }

    HRESULT Initialize() override { return Record(QStringLiteral("Initialize"), {}); }
    // The comma operator records first and then yields S_FALSE, whatever defaultResult holds.
    // S_FALSE counts as success for SUCCEEDED and FAILED.
    HRESULT Uninitialize() override { return Record(QStringLiteral("Uninitialize"), {}), S_FALSE; }
    HRESULT RestartCapture() override { return Record(QStringLiteral("RestartCapture"), {}); }
    // Where a Wayland share's stream is published: the tests publish there, as the grabber would.
    std::shared_ptr<ZB::PortalShare> portal = std::make_shared<ZB::PortalShare>();
    // Hands out shared ownership of the one portal object, so what a test publishes there is what
    // the client sees. The call leaves no line in the log.
    HRESULT GetPortalShare(std::shared_ptr<ZB::PortalShare> *out) override
    {
        *out = portal;
        return S_OK;
    }
    // The log says sink or null instead of an address, which would differ from run to run and
    // could not be compared.
    HRESULT SetEventSink(ITelarixEvents* s) override
    {
        sink = s;
        return Record(QStringLiteral("SetEventSink"), {s ? QStringLiteral("sink") : QStringLiteral("null")});
    }
    // Recorded before connectResult is returned, so a refused connection still shows up as an
    // attempt.
    HRESULT Connect() override { return Record(QStringLiteral("Connect"), {}), connectResult; }
    HRESULT HangUp() override { return Record(QStringLiteral("HangUp"), {}); }
    HRESULT ChooseShare() override { return Record(QStringLiteral("ChooseShare"), {}), chooseShareResult; }
    HRESULT GetCanPresent(bool* out) override
    {
        *out = canPresent;
        return Record(QStringLiteral("GetCanPresent"), {});
    }
    // Answers twice, in the out value and as S_OK or S_FALSE. Both codes pass a SUCCEEDED check,
    // so code that wants the state must read the value or compare with S_OK. It is not recorded,
    // and neither are the fixed answers that follow.
    HRESULT GetIAmPresenting(bool* out) override
    {
        *out = iAmPresenting;
        return iAmPresenting ? S_OK : S_FALSE;
    }
    HRESULT GetPresentationVisible(bool* visible, bool* minimized) override
    {
        *visible = true;
        *minimized = false;
        return S_OK;
    }
    HRESULT GetDriverAvailable(bool* out) override
    {
        *out = false;
        return S_OK;
    }
    // Stays true even after SetAutoRecord(false), which is merely recorded.
    HRESULT GetAutoRecord(bool* out) override
    {
        *out = true;
        return S_OK;
    }
    // Fills all five out values without checking the pointers, so none may be null. Type, host and
    // port come from the fields; the user and password are fixed texts.
    HRESULT GetProxy(int* type, QString* host, zbuint16* port, QString* user, QString* password) override
    {
        *type = proxyType;
        *host = proxyHost;
        *port = proxyPort;
        *user = QStringLiteral("u");
        *password = QStringLiteral("p");
        return S_OK;
    }

    // From here on the operations do nothing but record. A getter of this kind leaves its out
    // value untouched, so the caller sees whatever it had put there before the call.
    HRESULT GetInfoText(QString *out) override { return Record(QStringLiteral("GetInfoText"), {}); }
    HRESULT GetUserName(QString *out) override { return Record(QStringLiteral("GetUserName"), {}); }
    HRESULT SetUserName(const QString &name) override { return Record(QStringLiteral("SetUserName"), {name}); }
    HRESULT GetPassword(QString *out) override { return Record(QStringLiteral("GetPassword"), {}); }
    HRESULT SetPassword(const QString &password) override { return Record(QStringLiteral("SetPassword"), {password}); }
    HRESULT GetApplicationName(QString *out) override { return Record(QStringLiteral("GetApplicationName"), {}); }
    HRESULT SetApplicationName(const QString &name) override { return Record(QStringLiteral("SetApplicationName"), {name}); }
    HRESULT GetViewerTitle(QString *out) override { return Record(QStringLiteral("GetViewerTitle"), {}); }
    HRESULT SetViewerTitle(const QString &title) override { return Record(QStringLiteral("SetViewerTitle"), {title}); }
    HRESULT GetServer(QString *out) override { return Record(QStringLiteral("GetServer"), {}); }
    HRESULT SetServer(const QString &host) override { return Record(QStringLiteral("SetServer"), {host}); }
    HRESULT GetPort(zbuint16 *out) override { return Record(QStringLiteral("GetPort"), {}); }
    HRESULT SetPort(zbuint16 port) override { return Record(QStringLiteral("SetPort"), {QString::number(port)}); }
    HRESULT GetUseSsl(bool *out) override { return Record(QStringLiteral("GetUseSsl"), {}); }
    // Booleans are written as 1 or 0, so switching SSL on gives "SetUseSsl(1)".
    HRESULT SetUseSsl(bool bUseSsl) override { return Record(QStringLiteral("SetUseSsl"), {QString::number(int(bUseSsl))}); }
    // Empty arguments still keep their commas. Type 0 and port 0 with empty texts give
    // "SetProxy(0,,0,,)".
    HRESULT SetProxy(int type, const QString &host, zbuint16 port, const QString &user, const QString &password) override { return Record(QStringLiteral("SetProxy"), {QString::number(type), host, QString::number(port), user, password}); }
    HRESULT EnableListening(bool bEnable) override { return Record(QStringLiteral("EnableListening"), {QString::number(int(bEnable))}); }
    HRESULT AcceptCall(bool bAccept) override { return Record(QStringLiteral("AcceptCall"), {QString::number(int(bAccept))}); }
    HRESULT GetSessionGuid(QUuid *out) override { return Record(QStringLiteral("GetSessionGuid"), {}); }
    // Ids go through session::CallGuidText, so expected lines have to be written in that form and
    // not as QUuid::toString gives it, which uses lower case.
    HRESULT SetSessionGuid(const QUuid &session) override { return Record(QStringLiteral("SetSessionGuid"), {session::CallGuidText(session)}); }
    HRESULT GetClientGuid(QUuid *out) override { return Record(QStringLiteral("GetClientGuid"), {}); }
    HRESULT SetClientGuid(const QUuid &client) override { return Record(QStringLiteral("SetClientGuid"), {session::CallGuidText(client)}); }
    HRESULT GetConnected(bool *out) override { return Record(QStringLiteral("GetConnected"), {}); }
    HRESULT GetReady(bool *out) override { return Record(QStringLiteral("GetReady"), {}); }
    HRESULT GetIAmPresenter(bool *out) override { return Record(QStringLiteral("GetIAmPresenter"), {}); }
    HRESULT GetReservedFlag(bool *out) override { return Record(QStringLiteral("GetReservedFlag"), {}); }
    HRESULT GetIHaveControl(bool *out) override { return Record(QStringLiteral("GetIHaveControl"), {}); }
    HRESULT GetViewerSize(int *w, int *h) override { return Record(QStringLiteral("GetViewerSize"), {}); }
    HRESULT SetViewerSize(int w, int h) override { return Record(QStringLiteral("SetViewerSize"), {QString::number(w), QString::number(h)}); }
    HRESULT ShowPresentation(bool bShow) override { return Record(QStringLiteral("ShowPresentation"), {QString::number(int(bShow))}); }
    HRESULT GetBitsPerPixel(zbuint32 *out) override { return Record(QStringLiteral("GetBitsPerPixel"), {}); }
    HRESULT SetBitsPerPixel(zbuint32 bpp) override { return Record(QStringLiteral("SetBitsPerPixel"), {QString::number(bpp)}); }
    HRESULT GetScaled(bool *out) override { return Record(QStringLiteral("GetScaled"), {}); }
    HRESULT SetScaled(bool bScaled) override { return Record(QStringLiteral("SetScaled"), {QString::number(int(bScaled))}); }
    HRESULT GetDriverInstalled(bool *out) override { return Record(QStringLiteral("GetDriverInstalled"), {}); }
    HRESULT GetDriverPermitted(bool *out) override { return Record(QStringLiteral("GetDriverPermitted"), {}); }
    HRESULT GetShareClipboard(bool *out) override { return Record(QStringLiteral("GetShareClipboard"), {}); }
    HRESULT SetShareClipboard(bool bShare) override { return Record(QStringLiteral("SetShareClipboard"), {QString::number(int(bShare))}); }
    HRESULT SetAutoRecord(bool bAuto) override { return Record(QStringLiteral("SetAutoRecord"), {QString::number(int(bAuto))}); }
    HRESULT GetAllowRecord(bool *out) override { return Record(QStringLiteral("GetAllowRecord"), {}); }
    HRESULT SetAllowRecord(bool bAllow) override { return Record(QStringLiteral("SetAllowRecord"), {QString::number(int(bAllow))}); }
    HRESULT GetFullScreen(bool *out) override { return Record(QStringLiteral("GetFullScreen"), {}); }
    HRESULT SetFullScreen(bool bFull) override { return Record(QStringLiteral("SetFullScreen"), {QString::number(int(bFull))}); }
    HRESULT GetDesktopSize(int *w, int *h) override { return Record(QStringLiteral("GetDesktopSize"), {}); }
    // Records the request and nothing more: no event reaches the sink, so a test that needs the
    // library's reaction raises it itself.
    HRESULT StartPresentation(bool bAutoShare) override { return Record(QStringLiteral("StartPresentation"), {QString::number(int(bAutoShare))}); }
    HRESULT StopPresentation() override { return Record(QStringLiteral("StopPresentation"), {}); }
    HRESULT StartControl() override { return Record(QStringLiteral("StartControl"), {}); }
    HRESULT StopControl() override { return Record(QStringLiteral("StopControl"), {}); }
    HRESULT RequestPresentation(bool bRequest) override { return Record(QStringLiteral("RequestPresentation"), {QString::number(int(bRequest))}); }
    HRESULT GrantPresentation(const QUuid &call, bool bGrant) override { return Record(QStringLiteral("GrantPresentation"), {session::CallGuidText(call), QString::number(int(bGrant))}); }
    HRESULT RequestControl(bool bRequest) override { return Record(QStringLiteral("RequestControl"), {QString::number(int(bRequest))}); }
    HRESULT GrantControl(const QUuid &call, bool bGrant) override { return Record(QStringLiteral("GrantControl"), {session::CallGuidText(call), QString::number(int(bGrant))}); }
    // The media code is printed as a decimal number and not as four letters: 0x41424344 appears as
    // 1094861636.
    HRESULT RequestMedia(zbuint32 ulFourCC, bool bRequest) override { return Record(QStringLiteral("RequestMedia"), {QString::number(ulFourCC), QString::number(int(bRequest))}); }
    HRESULT GrantMedia(const QUuid &call, zbuint32 ulFourCC, bool bGrant) override { return Record(QStringLiteral("GrantMedia"), {session::CallGuidText(call), QString::number(ulFourCC), QString::number(int(bGrant))}); }
    // The text is logged as it is, without escaping. A comma in a message looks just like the one
    // between arguments, so compare the whole line instead of splitting it.
    HRESULT SendChat(const QUuid &to, const QString &text) override { return Record(QStringLiteral("SendChat"), {session::CallGuidText(to), text}); }
    // The bytes are logged as lower-case hex, which keeps binary data readable: 01 AB with the
    // hello flag set ends in ",01ab,1)".
    HRESULT SendWhiteboardData(const QUuid &to, const QByteArray &data, bool bHelloPacket) override { return Record(QStringLiteral("SendWhiteboardData"), {session::CallGuidText(to), QString::fromLatin1(data.toHex()), QString::number(int(bHelloPacket))}); }
    HRESULT SendCommand(const QUuid &to, const QString &command) override { return Record(QStringLiteral("SendCommand"), {session::CallGuidText(to), command}); }
    HRESULT SetViewerInfo(const QString &text) override { return Record(QStringLiteral("SetViewerInfo"), {text}); }
    HRESULT GetUseQep(bool *out) override { return Record(QStringLiteral("GetUseQep"), {}); }
    HRESULT SetUseQep(bool bUse) override { return Record(QStringLiteral("SetUseQep"), {QString::number(int(bUse))}); }
    HRESULT GetUseJp2k(bool *out) override { return Record(QStringLiteral("GetUseJp2k"), {}); }
    HRESULT SetUseJp2k(bool bUse) override { return Record(QStringLiteral("SetUseJp2k"), {QString::number(int(bUse))}); }
    HRESULT GetUseDriver(bool *out) override { return Record(QStringLiteral("GetUseDriver"), {}); }
    HRESULT SetUseDriver(bool bUse) override { return Record(QStringLiteral("SetUseDriver"), {QString::number(int(bUse))}); }
    HRESULT GetColorTolerance(zbuint32 *out) override { return Record(QStringLiteral("GetColorTolerance"), {}); }
    HRESULT SetColorTolerance(zbuint32 value) override { return Record(QStringLiteral("SetColorTolerance"), {QString::number(value)}); }
    HRESULT GetQualityMask(int *out) override { return Record(QStringLiteral("GetQualityMask"), {}); }
    HRESULT SetQualityMask(int mask) override { return Record(QStringLiteral("SetQualityMask"), {QString::number(mask)}); }
    HRESULT GetQuality(int *out) override { return Record(QStringLiteral("GetQuality"), {}); }
    HRESULT SetQuality(int quality) override { return Record(QStringLiteral("SetQuality"), {QString::number(quality)}); }
    HRESULT GetHideMe(bool *out) override { return Record(QStringLiteral("GetHideMe"), {}); }
    HRESULT SetHideMe(bool bHide) override { return Record(QStringLiteral("SetHideMe"), {QString::number(int(bHide))}); }
    HRESULT RequestRefresh() override { return Record(QStringLiteral("RequestRefresh"), {}); }
    // The window id is logged but the out value is not written, so SetApplicationShared has no
    // influence on what a later query shows.
    HRESULT IsApplicationShared(zbuint32 windowId, bool *out) override { return Record(QStringLiteral("IsApplicationShared"), {QString::number(windowId)}); }
    HRESULT SetApplicationShared(zbuint32 windowId, bool bShare) override { return Record(QStringLiteral("SetApplicationShared"), {QString::number(windowId), QString::number(int(bShare))}); }
    HRESULT IsApplicationHidden(zbuint32 windowId, bool *out) override { return Record(QStringLiteral("IsApplicationHidden"), {QString::number(windowId)}); }
    HRESULT SetApplicationHidden(zbuint32 windowId, bool bHide) override { return Record(QStringLiteral("SetApplicationHidden"), {QString::number(windowId), QString::number(int(bHide))}); }
    HRESULT GetFullFrameInterval(int *out) override { return Record(QStringLiteral("GetFullFrameInterval"), {}); }
    HRESULT SetFullFrameInterval(int n) override { return Record(QStringLiteral("SetFullFrameInterval"), {QString::number(n)}); }
    HRESULT GetPlaybackMode(bool *out) override { return Record(QStringLiteral("GetPlaybackMode"), {}); }
    HRESULT SetPlaybackMode(bool bPlayback) override { return Record(QStringLiteral("SetPlaybackMode"), {QString::number(int(bPlayback))}); }
    HRESULT SetPlaybackDuration(qint64 duration) override { return Record(QStringLiteral("SetPlaybackDuration"), {QString::number(duration)}); }
    HRESULT SetDedicatedRecorder(bool b) override { return Record(QStringLiteral("SetDedicatedRecorder"), {QString::number(int(b))}); }
    HRESULT PlayRecording(bool bPlay) override { return Record(QStringLiteral("PlayRecording"), {QString::number(int(bPlay))}); }
    HRESULT PausePlayback(bool bPause) override { return Record(QStringLiteral("PausePlayback"), {QString::number(int(bPause))}); }
    HRESULT PlayFast(bool bFast) override { return Record(QStringLiteral("PlayFast"), {QString::number(int(bFast))}); }
    HRESULT JumpTo(int position) override { return Record(QStringLiteral("JumpTo"), {QString::number(position)}); }
    HRESULT StepPlayback(bool bForward) override { return Record(QStringLiteral("StepPlayback"), {QString::number(int(bForward))}); }
    HRESULT RequestDuration() override { return Record(QStringLiteral("RequestDuration"), {}); }
    HRESULT PlayChat(bool bPlay) override { return Record(QStringLiteral("PlayChat"), {QString::number(int(bPlay))}); }

private:
    // Builds the line and appends it under the lock, so calls from several threads cannot damage
    // the list; their order is the order in which they got the lock. Without arguments the
    // brackets stay, as in "HangUp()", and expected lines must include them.
    HRESULT Record(const QString& name, std::initializer_list<QString> args)
    {
        QMutexLocker locker(&m_lock);
        m_calls << name + QLatin1Char('(') + QStringList(args).join(QLatin1Char(',')) + QLatin1Char(')');
        return defaultResult;
    }

    // Mutable, so that the const calls() can lock it.
    mutable QMutex m_lock;
    QStringList m_calls;
};

// A factory handing out one FakeTelarix (the test keeps ownership).
// The web service's lookup reply for the session 123456789 on a data server; a test names a host
// that does not exist and sets "custom_dataIp" to lead to its fixture.
inline QString LookupReply(const QString& ipdns, int port, const QString& extra = QString())
{
    // The extra text goes in unescaped just before the closing root element, so it must already be
    // well-formed XML, for example a complete custom_dataIp element. Left empty, the reply ends
    // after the alias.
    return QStringLiteral("<zorbeth><pin>123456789</pin><voippin>4242</voippin><title>Plan</title>"
                          "<ipdns>%1</ipdns><port>%2</port>"
                          "<guid>{0f8fad5b-d9cb-469f-a165-70867728950e}</guid>"
                          "<clientGuid>{7c9e6679-7425-40de-944b-e07fc1f90ae7}</clientGuid>"
                          "<alias>Ada</alias>%3</zorbeth>")
        .arg(ipdns)
        .arg(port)
        .arg(extra);
}

// The closure keeps the bare pointer, so the fake has to outlive the factory. The reference added
// here is the one the receiver is expected to release. Asking twice gives the same object, with
// its log and state carried over, and the parent widget is ignored.
inline TelarixClient::LibraryFactory FactoryOf(FakeTelarix* fake)
{
    return [fake](QWidget*, ITelarix** out) {
        fake->AddRef();
        *out = fake;
        return S_OK;
    };
}

// Dialling does not connect anything: callConnected and incoming change when the test sets them.
class FakePhone : public ISessionPhone
{
public:
    QStringList dials;
    bool callConnected = false;
    bool incoming = false;

    // Speed and mute are logged as numbers. Caller 555 dialling 4242 on host at speed 2, muted,
    // gives "555|4242|host|2|1".
    void Dial(const QString& callerId, const QString& number, const QString& server, ESpeed speed,
              bool muteOnJoin) override
    {
        dials << QStringLiteral("%1|%2|%3|%4|%5").arg(callerId, number, server).arg(int(speed)).arg(int(muteOnJoin));
    }
    bool IsCallConnected(int) override { return callConnected; }
    bool IsIncomingCall() override { return incoming; }
};

// Participants are keyed by their call text; the pointer handed out is the entry's address.
class FakeRoster : public ISessionRoster
{
public:
    // The flags start out false, and valid indexes run from 0 to 15.
    struct Entry
    {
        QString call;
        QString client;
        QString name;
        bool flags[16] = {};
    };
    // Owns the entries and frees them in the destructor. They are held by pointer because their
    // addresses serve as participant handles and must not move when the list grows.
    QList<Entry*> entries;
    // Points into entries and is not freed separately.
    Entry* own = nullptr;
    // One line for each successful flag call, written even if the flag already had that value, so
    // repeated calls can be seen.
    QStringList flagChanges;

    ~FakeRoster() override { qDeleteAll(entries); }

    // Ids are stored in upper case because the lookups raise their argument to upper case before
    // comparing. Duplicates are accepted, and a search then returns the one added first. A later
    // own entry replaces the earlier one as own but stays in the list.
    Entry* Add(const QString& call, const QString& client, const QString& name, bool isOwn = false)
    {
        auto* e = new Entry{call.toUpper(), client.toUpper(), name};
        entries << e;
        if (isOwn)
            own = e;
        return e;
    }
    // The CParticipant pointer is just a handle around an Entry address. It may be passed back to
    // this fake but not dereferenced as a real participant, because no such object lies behind it.
    static CParticipant* P(Entry* e) { return reinterpret_cast<CParticipant*>(e); }
    static Entry* E(CParticipant* p) { return reinterpret_cast<Entry*>(p); }

    // An empty id finds nothing, even when an entry was added without one; otherwise unrelated
    // participants lacking an id would match. On failure the out pointer is left as it was.
    HRESULT FindByCall(const QString& callGuid, CParticipant** out) override
    {
        for (Entry* e : entries)
            if (!callGuid.isEmpty() && e->call == callGuid.toUpper())
                return *out = P(e), S_OK;
        return E_FAIL;
    }
    HRESULT FindByClient(const QString& clientGuid, CParticipant** out) override
    {
        for (Entry* e : entries)
            if (!clientGuid.isEmpty() && e->client == clientGuid.toUpper())
                return *out = P(e), S_OK;
        return E_FAIL;
    }
    // A null participant fails before anything is changed or logged. Setting flag 3 for Ada gives
    // "Ada:3=1".
    HRESULT SetParticipantFlag(CParticipant* participant, int index, bool value) override
    {
        if (!participant)
            return E_FAIL;
        E(participant)->flags[index] = value;
        flagChanges << QStringLiteral("%1:%2=%3").arg(E(participant)->name).arg(index).arg(int(value));
        return S_OK;
    }
    // An empty id gives E_UNEXPECTED and an unknown one E_FAIL, so a test can tell the two apart.
    // Neither adds a line to flagChanges.
    HRESULT SetParticipantFlagByCall(const QString& callGuid, int index, bool value) override
    {
        if (callGuid.isEmpty())
            return E_UNEXPECTED;
        CParticipant* p = nullptr;
        const HRESULT hr = FindByCall(callGuid, &p);
        return FAILED(hr) ? hr : SetParticipantFlag(p, index, value);
    }
    // Null until an entry has been added with isOwn, which lets a test play the time before the
    // own participant is known.
    CParticipant* OwnParticipant() override { return own ? P(own) : nullptr; }
    // Unlike SetParticipantFlag, the three readers here do not check for null, so they need a
    // handle obtained from this roster.
    QString DisplayName(CParticipant* participant) override { return E(participant)->name; }
    QString CallGuidText(CParticipant* participant) override { return E(participant)->call; }
    bool Flag(CParticipant* participant, int index) override { return E(participant)->flags[index]; }
};

// Plain answers from public fields; a change is seen at the next call, since nothing is cached
// here.
class FakeSetup : public SessionSetupDefaults
{
public:
    QUrl url;
    ESpeed speed = ESpeed(2);
    // All four quality levels start enabled, so a test has to switch off those it wants left out.
    bool low = true, medium = true, good = true, high = true;
    ESpeed GetNetworkSpeed() override { return speed; }
    QUrl GetWebServerUrl() override { return url; }
    bool UseLowQuality() override { return low; }
    bool UseMediumQuality() override { return medium; }
    bool UseGoodQuality() override { return good; }
    bool UseHighQuality() override { return high; }
};

} // namespace sessiontest
