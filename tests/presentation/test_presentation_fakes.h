/*
 * Turns calls into text lines, counters and plain fields that a test can compare, and answers from
 * result fields the test sets beforehand. The network fake hands out the call the test placed in
 * it, and creates its notification source on a successful Start, so its context and source read as
 * null before that and after Stop. Inbound packets are laid out as bytes by BuildPacket and
 * ChatBody and loaded into a pooled packet by MakePacket; outbound ones end up as byte copies in
 * FakeCall. Requests are noted even when the configured answer is a failure, so a test can check
 * both the request and the reaction to it.
 */
#pragma once

// Fakes of the hub's neighbours: a recording event sink, a call that records what it is asked to
// send, and network, capture and render services that record their calls and answer as told.

#include "capture/captureconfig.h"
#include "core/callinterfaces.h"
#include "core/eventsource.h"
#include "core/netcontext.h"
#include "core/networkmanager.h"
#include "core/packet.h"
#include "core/packetpool.h"
#include "presentation/presentationservices.h"
#include "presentation/telarixinterfaces.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstring>
#include <vector>

namespace telarix::test {

// Keeps the first eight hex digits, the part before the first dash, to make expected lines short.
// Ids used together in a test must therefore differ in those digits, or their lines look alike.
inline QString Id(const QUuid &id)
{
    return id.isNull() ? QStringLiteral("null") : id.toString(QUuid::WithoutBraces).left(8);
}

// Every event as one line of text, in the order raised.
class RecordingSink : public ITelarixEvents
{
public:
    QStringList events;
    // Handed out by EventGetAppWindow; a test may change it beforehand.
    WId appWindow = 77;
    // The event line carries no detail of the image, so its content is checked here. A later
    // bitmap replaces it.
    QImage lastBitmap;

    void Add(const QString &text) { events << text; }
    // Empties the text alone; appWindow and lastBitmap keep their values.
    void clear() { events.clear(); }

    void EventDisplayChanged(zbuint32 x, zbuint32 y, zbuint32 bpp) override
    {
        Add(QStringLiteral("DisplayChanged(%1,%2,%3)").arg(x).arg(y).arg(bpp));
    }
    void EventROIChanged(zbint32 l, zbint32 t, zbint32 r, zbint32 b) override
    {
        Add(QStringLiteral("ROIChanged(%1,%2,%3,%4)").arg(l).arg(t).arg(r).arg(b));
    }
    void EventIncoming(const QUuid &call, const QString &name) override
    {
        // Both strings go in through one arg call, which substitutes in a single pass, so a marker
        // such as %2 inside the name stays as it is.
        Add(QStringLiteral("Incoming(%1,%2)").arg(Id(call), name));
    }
    void EventResolving() override { Add(QStringLiteral("Resolving")); }
    void EventConnecting() override { Add(QStringLiteral("Connecting")); }
    void EventConnected(const QUuid &call, bool enc) override
    {
        // Flags are cast to int so that they print as 0 or 1, for example Connected(1a2b3c4d,1).
        Add(QStringLiteral("Connected(%1,%2)").arg(Id(call)).arg(int(enc)));
    }
    void EventDisconnected() override { Add(QStringLiteral("Disconnected")); }
    void EventConnectionFailed(int code) override { Add(QStringLiteral("ConnectionFailed(%1)").arg(code)); }
    void EventPresentationRequested(const QUuid &call, bool b) override
    {
        Add(QStringLiteral("PresentationRequested(%1,%2)").arg(Id(call)).arg(int(b)));
    }
    void EventControlRequested(const QUuid &call, bool b) override
    {
        Add(QStringLiteral("ControlRequested(%1,%2)").arg(Id(call)).arg(int(b)));
    }
    void EventMediaRequested(const QUuid &call, zbuint32 code, bool b) override
    {
        // The code is printed in base 16 without prefix or padding, so 0x1F appears as 1f.
        Add(QStringLiteral("MediaRequested(%1,%2,%3)").arg(Id(call)).arg(code, 0, 16).arg(int(b)));
    }
    void EventMyStatusPresenter(bool a, bool b, bool c) override
    {
        Add(QStringLiteral("MyStatusPresenter(%1,%2,%3)").arg(int(a)).arg(int(b)).arg(int(c)));
    }
    // Leaves no line, so a test that compares the whole event list does not see this event.
    void EventPresentationVisible(bool, bool) override {}
    void EventPresentationGranted(const QUuid &call, bool b) override
    {
        Add(QStringLiteral("PresentationGranted(%1,%2)").arg(Id(call)).arg(int(b)));
    }
    void EventControlGranted(const QUuid &call, bool b) override
    {
        Add(QStringLiteral("ControlGranted(%1,%2)").arg(Id(call)).arg(int(b)));
    }
    void EventMediaGranted(const QUuid &call, zbuint32 code, bool b) override
    {
        Add(QStringLiteral("MediaGranted(%1,%2,%3)").arg(Id(call)).arg(code, 0, 16).arg(int(b)));
    }
    void EventRateControl(zbuint32 rate) override { Add(QStringLiteral("RateControl(%1)").arg(rate)); }
    // The second id is dropped from the line; expected text holds the call id, the type and the
    // name.
    void EventParticipantEnter(const QUuid &call, const QUuid &, ZB::ETerminalType type, const QString &name) override
    {
        Add(QStringLiteral("ParticipantEnter(%1,%2,%3)").arg(Id(call)).arg(type).arg(name));
    }
    void EventParticipantLeave(const QUuid &call) override { Add(QStringLiteral("ParticipantLeave(%1)").arg(Id(call))); }
    void EventServerCommandReceived(const QString &cmd, bool p) override
    {
        Add(QStringLiteral("ServerCommand(%1,%2)").arg(cmd).arg(int(p)));
    }
    void EventChatReceived(const QUuid &call, const QString &msg, bool p) override
    {
        Add(QStringLiteral("Chat(%1,%2,%3)").arg(Id(call), msg).arg(int(p)));
    }
    void EventWhiteboardDataReceived(const QUuid &call, const QByteArray &buf, bool p) override
    {
        // Latin-1 maps a byte to one character, so bytes above 127 stay distinct in the text
        // instead of failing to decode as UTF-8.
        Add(QStringLiteral("Whiteboard(%1,%2,%3)").arg(Id(call), QString::fromLatin1(buf)).arg(int(p)));
    }
    void EventClientCommandReceived(const QUuid &call, const QString &cmd, bool p) override
    {
        Add(QStringLiteral("ClientCommand(%1,%2,%3)").arg(Id(call), cmd).arg(int(p)));
    }
    void EventEndOfPresentation() override { Add(QStringLiteral("EndOfPresentation")); }
    void EventPausePresentation() override { Add(QStringLiteral("PausePresentation")); }
    void EventGetAppWindow(WId *out) override
    {
        // The request itself is an event too, so expected lists must include it. The out pointer
        // is written without a check and has to be valid.
        Add(QStringLiteral("GetAppWindow"));
        *out = appWindow;
    }
    void EventUnrecognizedMedia() override { Add(QStringLiteral("UnrecognizedMedia")); }
    void EventCorruptMedia(const QString &m) override { Add(QStringLiteral("CorruptMedia(%1)").arg(m)); }
    void EventReBootRequired(const QString &m) override { Add(QStringLiteral("ReBootRequired(%1)").arg(m)); }
    void EventDriverDisabled(const QString &m) override { Add(QStringLiteral("DriverDisabled(%1)").arg(m)); }
    void EventDriverNotFound(const QString &m) override { Add(QStringLiteral("DriverNotFound(%1)").arg(m)); }
    void EventUsingDriver(bool b) override { Add(QStringLiteral("UsingDriver(%1)").arg(int(b))); }
    void EventLocalBitmap(const QImage &image) override
    {
        lastBitmap = image;
        Add(QStringLiteral("LocalBitmap"));
    }
    void EventTryCloseWindow() override { Add(QStringLiteral("TryCloseWindow")); }
    void EventChatReset() override { Add(QStringLiteral("ChatReset")); }
};

// A call that records sent packets (as bytes) and moderation requests.
class FakeCall : public ZB::RefCountObject,
                 public ZB::INetworkCall,
                 public ZB::INetworkCallInternal,
                 public ZB::INetworkModeration,
                 public ZB::INetworkCallDelivery
{
public:
    // What SendPacket was given. The bytes are a deep copy, so they stay readable after the
    // packet's buffer is reused.
    struct Sent
    {
        int channel;
        QByteArray bytes;
    };

    FakeCall(const QUuid &id, const QString &remoteName) : RefCountObject(QStringLiteral("FakeCall")), m_id(id), m_name(remoteName) {}

    HRESULT QueryInterface(const ZB::GUID &iid, void **out) override
    {
        // A null out pointer is refused before anything is written; otherwise it is cleared first,
        // so it starts out null on the paths below.
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The interfaces are separate bases with their own addresses. The cast has to pick the
        // base that matches the id, because the type is lost once the pointer passes through void.
        if (iid == ZB::IID_INetworkCall)
            return AnswerInterface(static_cast<ZB::INetworkCall *>(this), out);
        if (iid == ZB::IID_INetworkCallInternal)
            return AnswerInterface(static_cast<ZB::INetworkCallInternal *>(this), out);
        if (iid == ZB::IID_INetworkModeration)
            return AnswerInterface(static_cast<ZB::INetworkModeration *>(this), out);
        if (iid == ZB::IID_INetworkCallDelivery)
            return AnswerInterface(static_cast<ZB::INetworkCallDelivery *>(this), out);
        // Ids not matched above are left for the base class to answer.
        return RefCountObject::QueryInterface(iid, out);
    }

    HRESULT GetRemoteName(QString *out) override
    {
        // With a failing nameResult the output string is left untouched, which lets a test play a
        // call whose name cannot be read.
        if (FAILED(nameResult))
            return nameResult;
        *out = m_name;
        return S_OK;
    }
    HRESULT GetAddress(ZB::INetworkAddress **) override { return E_FAIL; }
    // The answer is fixed: Connect, Disconnect and Close below do not change it.
    HRESULT GetState(int *state, int *error) override
    {
        *state = 7;
        *error = 0;
        return S_OK;
    }
    HRESULT Connect() override { return S_OK; }
    HRESULT Disconnect() override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT GetCallId(zbuid *out) override
    {
        *out = m_id;
        return S_OK;
    }
    HRESULT IsRemoteType2(bool *out) override
    {
        *out = false;
        return S_OK;
    }
    // The call's own keep-alive on its data connection (its bytes are the core's business); noted
    // in trace so that its place among the packets sent through the call shows.
    HRESULT SendKeepAlive() override
    {
        ++keepAlives;
        trace << QStringLiteral("call keep-alive");
        return S_OK;
    }
    HRESULT RequestPresentation(bool b) override { return Note(QStringLiteral("RequestPresentation(%1)").arg(int(b))); }
    HRESULT GrantPresentation(const zbuid &c, bool b) override
    {
        return Note(QStringLiteral("GrantPresentation(%1,%2)").arg(Id(c)).arg(int(b)));
    }
    HRESULT RequestControl(bool b) override { return Note(QStringLiteral("RequestControl(%1)").arg(int(b))); }
    HRESULT GrantControl(const zbuid &c, bool b) override
    {
        return Note(QStringLiteral("GrantControl(%1,%2)").arg(Id(c)).arg(int(b)));
    }
    HRESULT RequestMedia(zbuint32 code, bool b) override
    {
        return Note(QStringLiteral("RequestMedia(%1,%2)").arg(code, 0, 16).arg(int(b)));
    }
    HRESULT GrantMedia(const zbuid &c, zbuint32 code, bool b) override
    {
        return Note(QStringLiteral("GrantMedia(%1,%2,%3)").arg(Id(c)).arg(code, 0, 16).arg(int(b)));
    }
    HRESULT SendPacket(int channel, ZB::IPacket *packet) override
    {
        // If the packet cannot give its buffer, that error is returned and neither sent nor trace
        // gets an entry.
        uchar *buffer = nullptr;
        uint length = 0;
        const HRESULT hr = packet->GetBuffer(&buffer, &length);
        if (FAILED(hr))
            return hr;
        sent.push_back({channel, QByteArray(reinterpret_cast<const char *>(buffer), int(length))});
        // Byte 2 is where BuildPacket puts the class. It is read as unsigned, so class 200 prints
        // as 200, and a packet of two bytes or fewer prints -1 instead of being read past its end.
        trace << QStringLiteral("packet channel %1 class %2").arg(channel).arg(length > 2 ? int(buffer[2]) : -1);
        return S_OK;
    }

    // Common end of the request and grant methods. The text is stored before the result is
    // returned, so a refused request still shows in moderation.
    HRESULT Note(const QString &text)
    {
        moderation << text;
        return moderationResult;
    }

    HRESULT nameResult = S_OK;
    // Shared by all the request and grant methods; it cannot fail one kind alone unless the test
    // changes it between calls.
    HRESULT moderationResult = S_OK;
    int keepAlives = 0;
    // Keep-alives and sent packets, in the order they were asked for.
    QStringList trace;
    // Kept apart from trace, so the order of moderation requests relative to packets is not
    // recorded.
    QStringList moderation;
    std::vector<Sent> sent;

private:
    QUuid m_id;
    QString m_name;
};

// The network manager's notification source, as the hub advises on it.
class FakeNotificationSource : public ZB::EventContainer
{
public:
    FakeNotificationSource() : EventContainer(QStringLiteral("FakeNetworkMgr"))
    {
        // The registration call receives the address of m_table and is what fills it, as nothing
        // else here assigns it.
        AddEventSource(ZB::IID_INetworkNotification, &m_table, QStringLiteral("net"));
    }
    // Takes the table out with the same id and pointer it was added with, while the base container
    // still exists.
    ~FakeNotificationSource() override { RemoveEventSource(ZB::IID_INetworkNotification, &m_table); }
    ZB::Dispatcher *Table() const { return m_table; }

private:
    ZB::Dispatcher *m_table = nullptr;
};

class FakeNetwork : public ZB::IPresentationNetwork
{
public:
    // The pool is attached at construction, so Context() and Pool() can be used by a test before
    // Start.
    FakeNetwork() : m_context(QStringLiteral("NetworkContext")), m_pool(new ZB::PacketAllocator(QStringLiteral("Pool")))
    {
        m_context.SetPacketAllocator(m_pool.get());
    }

    HRESULT Start() override
    {
        calls << QStringLiteral("Start");
        // A second Start without a Stop keeps the existing source, and with it the sinks already
        // advised. A failing startResult creates no source.
        if (SUCCEEDED(startResult) && !m_source)
            m_source = ZB::RefPtr<FakeNotificationSource>(new FakeNotificationSource());
        return startResult;
    }
    HRESULT Stop() override
    {
        calls << QStringLiteral("Stop");
        // Drops this object's reference. SinkCount reads 0 from here on whether or not the sinks
        // were unadvised, so a test of unadvising has to look at the table itself.
        m_source.reset();
        return S_OK;
    }
    // m_source doubles as the started flag: the context object exists throughout but is handed out
    // between a successful Start and Stop.
    ZB::NetworkContext *GetNetworkContext() override { return m_source ? &m_context : nullptr; }
    ZB::IBaseObject *GetNotificationSource() override
    {
        // The cast selects the base through which IBaseObject is reached. No reference is added
        // for the caller, unlike in GetCall.
        return m_source ? static_cast<ZB::IEventSourceContainer *>(m_source.get()) : nullptr;
    }
    HRESULT Connect(const QString &host, zbuint16 port, bool ssl, const QString &password) override
    {
        // Host h, port 80, ssl on and password pw give Connect(h,80,1,pw). No call object is
        // created; the test sets the call field itself.
        calls << QStringLiteral("Connect(%1,%2,%3,%4)").arg(host).arg(port).arg(int(ssl)).arg(password);
        return connectResult;
    }
    HRESULT Disconnect() override
    {
        calls << QStringLiteral("Disconnect");
        return S_OK;
    }
    HRESULT AcceptCall(bool accept) override
    {
        calls << QStringLiteral("AcceptCall(%1)").arg(int(accept));
        return S_OK;
    }
    HRESULT StartListening(zbuint16 port) override
    {
        calls << QStringLiteral("StartListening(%1)").arg(port);
        return listenResult;
    }
    HRESULT StopListening() override
    {
        calls << QStringLiteral("StopListening");
        return S_OK;
    }
    HRESULT GetCall(ZB::INetworkCall **out) override
    {
        *out = nullptr;
        // Without a call the output stays null and the result is a failure.
        if (!call)
            return E_UNEXPECTED;
        *out = call.get();
        // The caller receives its own reference and must release it.
        call->AddRef();
        return S_OK;
    }
    HRESULT GetProxy(QNetworkProxy *out) override
    {
        *out = proxy;
        return S_OK;
    }
    HRESULT SetProxy(const QNetworkProxy &p) override
    {
        proxy = p;
        return S_OK;
    }

    // For the test's own use: unlike GetNetworkContext, it does not depend on Start.
    ZB::NetworkContext *Context() { return &m_context; }
    ZB::IPacketAllocator *Pool() { return m_pool.get(); }
    // Number of sinks advised on the notification source.
    int SinkCount() const { return m_source && m_source->Table() ? int(m_source->Table()->Count()) : 0; }

    // A failure here also keeps Start from creating the notification source; the attempt is still
    // listed in calls.
    HRESULT startResult = S_OK;
    HRESULT connectResult = S_OK;
    HRESULT listenResult = S_OK;
    QStringList calls;
    ZB::RefPtr<FakeCall> call;
    QNetworkProxy proxy;

private:
    ZB::NetworkContext m_context;
    ZB::RefPtr<ZB::PacketAllocator> m_pool;
    ZB::RefPtr<FakeNotificationSource> m_source;
};

// Running and capturing are tracked separately: StartThread sets the first, StartCapture sets both
// and StopCapture clears both. Restart and Uninitialize are noted but leave the flags as they are.
class FakeCapture : public ZB::IPresentationCapture
{
public:
    ZB::CaptureConfig *Config() override { return &config; }
    bool IsRunning() const override { return running; }
    bool IsCapturing() const override { return capturing; }
    HRESULT SetEventSink(ZB::ICaptureEvent *s) override
    {
        // The pointer is stored in either case, so passing null detaches the sink although the
        // result is E_FAIL. Nothing is added to calls.
        sink = s;
        return s ? S_OK : E_FAIL;
    }
    HRESULT SetNetworkContext(ZB::NetworkContext *) override { return S_OK; }
    HRESULT SetCall(ZB::INetworkCall *) override { return Note(QStringLiteral("SetCall"), setCallResult); }
    HRESULT SetSendRate(int rate) override { return Note(QStringLiteral("SetSendRate(%1)").arg(rate), S_OK); }
    HRESULT StartThread() override
    {
        // startResult governs both StartThread and StartCapture. On failure the flags keep their
        // earlier values, and the attempt is still noted.
        if (SUCCEEDED(startResult))
            running = true;
        return Note(QStringLiteral("StartThread"), startResult);
    }
    HRESULT StartCapture() override
    {
        if (SUCCEEDED(startResult))
            running = capturing = true;
        return Note(QStringLiteral("StartCapture"), startResult);
    }
    HRESULT StopCapture() override
    {
        running = capturing = false;
        return Note(QStringLiteral("StopCapture"), S_OK);
    }
    HRESULT Restart() override { return Note(QStringLiteral("Restart"), S_OK); }
    HRESULT Uninitialize() override { return Note(QStringLiteral("Uninitialize"), S_OK); }
    HRESULT ChooseShare(WId, const QString &title) override
    {
        // The window id is left out of the text; expected lines hold the title alone.
        return Note(QStringLiteral("ChooseShare(%1)").arg(title), chooseResult);
    }
    HRESULT RequestRefresh() override { return Note(QStringLiteral("RequestRefresh"), S_OK); }
    HRESULT SetUseDriver(bool on) override
    {
        // Also written to config, so code reading the setting through Config() sees the change.
        config.SetUseDriver(on);
        return Note(QStringLiteral("SetUseDriver(%1)").arg(int(on)), S_OK);
    }

    HRESULT Note(const QString &text, HRESULT hr)
    {
        calls << text;
        return hr;
    }

    // The very object Config() returns, so settings made by the test and by the code under test
    // meet here.
    ZB::CaptureConfig config;
    ZB::ICaptureEvent *sink = nullptr;
    bool running = false;
    bool capturing = false;
    HRESULT startResult = S_OK;
    HRESULT setCallResult = S_OK;
    HRESULT chooseResult = S_OK;
    QStringList calls;
};

// Keeps no text log; a test reads the fields directly. Packets are accepted whether or not started
// is set.
class FakeRender : public ZB::IPresentationRender
{
public:
    HRESULT SetOwner(ZB::IRemoteDrawEvent *d, ZB::IDecoderError *e) override
    {
        // Plain pointers held without a reference, through which a test can call back into the
        // owner.
        draw = d;
        errors = e;
        return S_OK;
    }
    HRESULT Start() override
    {
        started = true;
        return S_OK;
    }
    HRESULT Stop() override
    {
        started = false;
        // Stop lets go of the queued packets, so a test has to inspect them before stopping.
        queued.clear();
        return S_OK;
    }
    HRESULT QueuePacket(ZB::IPacket *packet) override
    {
        queued.emplace_back(packet);
        return S_OK;
    }

    ZB::IRemoteDrawEvent *draw = nullptr;
    ZB::IDecoderError *errors = nullptr;
    bool started = false;
    std::vector<ZB::RefPtr<ZB::IPacket>> queued;
};

// A pooled packet holding exactly these bytes (the total length is read from bytes 4-5).
inline ZB::RefPtr<ZB::IPacket> MakePacket(ZB::IPacketAllocator *pool, const QByteArray &bytes)
{
    ZB::RefPtr<ZB::IPacket> packet;
    pool->Allocate(packet.put());
    uchar *buffer = nullptr;
    int capacity = 0;
    packet->GetPayloadBuffer(&buffer, &capacity);
    // A pooled buffer may still hold an earlier packet, so it is cleared in full; whatever lies
    // beyond the given bytes then reads as zero.
    std::memset(buffer, 0, size_t(capacity));
    // Input longer than the buffer is cut to its capacity, while the length written in bytes 4-5
    // stays as given.
    std::memcpy(buffer, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), capacity)));
    return packet;
}

// Header bytes: class, flags, total length, sender id; then the optional target and the tag and body.
inline QByteArray BuildPacket(int packetClass, int flags, const QUuid &sender, const QByteArray &afterHeader,
                              int totalOverride = -1)
{
    // The header takes 22 bytes: 0-1 stay zero, 2 is the class, 3 the flags, 4-5 the total length
    // and 6-21 the sender id.
    QByteArray bytes(22, '\0');
    bytes[2] = char(packetClass);
    bytes[3] = char(flags);
    // The id is 16 bytes in network order, so it replaces exactly its slot and the header keeps
    // its size.
    bytes.replace(6, 16, sender.toRfc4122());
    bytes += afterHeader;
    // The total counts the header as well: 10 bytes after the header give 32. A negative
    // totalOverride means the real size is used; zero is a genuine override.
    const int total = totalOverride >= 0 ? totalOverride : int(bytes.size());
    // High byte first, so 300 is stored as 0x01 0x2C. Two bytes hold at most 65535; higher bits
    // are dropped.
    bytes[4] = char((total >> 8) & 0xFF);
    bytes[5] = char(total & 0xFF);
    // An override below the real size also shortens the data, while a larger one changes the
    // length field alone. That yields a packet claiming more bytes than it was built with.
    if (bytes.size() > total)
        bytes.truncate(total);
    return bytes;
}

// Gives the four tag bytes, a two-byte length with the high byte first, then the text. "Hi"
// becomes the tag, 00 02 and 48 69, eight bytes in all, and 30 once BuildPacket adds its header.
inline QByteArray ChatBody(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray body("TAHC");
    // The length counts UTF-8 bytes, not characters: a single é gives 2.
    body += char((utf8.size() >> 8) & 0xFF);
    body += char(utf8.size() & 0xFF);
    return body + utf8;
}

} // namespace telarix::test
