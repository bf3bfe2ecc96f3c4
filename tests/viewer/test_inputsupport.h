#pragma once

// Stand-ins for what the input manager and the injector talk to: a call that records what is sent
// on it, a capture configuration, the remote-screen window's callback side, and a desktop that
// records posted input instead of posting it. Plus a builder of received KMOI packets.

#include "core/callinterfaces.h"
#include "core/hresult.h"
#include "core/netcontext.h"
#include "core/packet.h"
#include "core/packetpool.h"
#include "platform/x11input.h"
#include "viewer/inputmanager.h"
#include "viewer/remoteinput.h"
#include "viewer/remoteinputevents.h"

#include <QByteArray>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstring>
#include <map>
#include <vector>

namespace ZB::inputtest {

struct Sent
{
    int channel = -1;
    QByteArray bytes;

    int Flags() const { return uchar(bytes.at(3)); }
    int Total() const { return (uchar(bytes.at(4)) << 8) | uchar(bytes.at(5)); }
    // n bytes from offset, as upper-case hex separated by spaces.
    QByteArray Hex(int offset, int n) const { return bytes.mid(offset, n).toHex(' ').toUpper(); }
    InputMessage Read() const
    {
        InputMessage m;
        ReadInputMessage(reinterpret_cast<const uchar *>(bytes.constData()), size_t(bytes.size()), &m);
        return m;
    }
};

class FakeCall : public RefCountObject, public INetworkCall, public INetworkCallDelivery
{
public:
    explicit FakeCall(const QUuid &id) : RefCountObject(QStringLiteral("FakeCall")), m_id(id) {}

    HRESULT QueryInterface(const GUID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_INetworkCall)
            return AnswerInterface(static_cast<INetworkCall *>(this), out);
        if (iid == IID_INetworkCallDelivery && !refuseDelivery)
            return AnswerInterface(static_cast<INetworkCallDelivery *>(this), out);
        return RefCountObject::QueryInterface(iid, out);
    }
    zbint32 AddRef() override { return RefCountObject::AddRef(); }
    zbint32 Release() override { return RefCountObject::Release(); }

    HRESULT GetRemoteName(QString *out) override
    {
        *out = QString();
        return S_OK;
    }
    HRESULT GetAddress(INetworkAddress **out) override
    {
        *out = nullptr;
        return E_FAIL;
    }
    HRESULT GetState(int *state, int *error) override
    {
        *state = CallEstablished;
        *error = 0;
        return S_OK;
    }
    HRESULT Connect() override { return S_OK; }
    HRESULT Disconnect() override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT GetCallId(zbuid *out) override
    {
        if (failCallId)
            return E_FAIL;
        *out = m_id;
        return S_OK;
    }
    HRESULT IsRemoteType2(bool *out) override
    {
        *out = false;
        return S_OK;
    }

    // Stamps the call id as a real call does and keeps a copy of the bytes.
    HRESULT SendPacket(int channel, IPacket *packet) override
    {
        if (sendResult != S_OK)
            return sendResult;
        uchar *buffer = nullptr;
        uint length = 0;
        const HRESULT hr = packet->GetBuffer(&buffer, &length);
        if (FAILED(hr))
            return hr;
        Wire::PutUid(buffer + 6, m_id);
        sent.push_back({channel, QByteArray(reinterpret_cast<const char *>(buffer), int(length))});
        return S_OK;
    }

    std::vector<Sent> sent;
    bool refuseDelivery = false;
    bool failCallId = false;
    HRESULT sendResult = S_OK;

private:
    QUuid m_id;
};

class FakeConfig : public IInputCaptureConfig
{
public:
    bool GetClipboard() const override { return clipboard; }
    bool GetShareDesktop() const override { return shareDesktop; }
    bool IsWindowNotShared(zbuint32 windowId) const override { return !shared.contains(windowId); }
    bool IsWindowHidden(zbuint32 windowId) const override { return hidden.contains(windowId); }
    zbuint32 KeyboardGrabWindow() const override { return grab; }

    bool clipboard = true;
    bool shareDesktop = true;
    QSet<zbuint32> shared;
    QSet<zbuint32> hidden;
    // The window that holds the keyboard by a grab (an open menu); 0 none.
    zbuint32 grab = 0;
};

class FakeWindow : public ITelarixInternalEvents
{
public:
    HRESULT DrawTile(int, const QRect *, bool, QImage *, zbuint32) override { return E_NOTIMPL; }
    HRESULT ShowRemoteCursor(int shape, int x, int y) override
    {
        calls << QStringLiteral("cursor %1 %2 %3").arg(shape).arg(x).arg(y);
        return S_OK;
    }
    HRESULT InjectMouse(int event, int x, int y, int data) override
    {
        calls << QStringLiteral("mouse %1 %2 %3 %4").arg(event).arg(x).arg(y).arg(data);
        return S_OK;
    }
    HRESULT SetClipboardText(const QString &text) override
    {
        calls << QStringLiteral("clipboard %1").arg(text);
        return S_OK;
    }
    HRESULT InjectKey(int msg, int ascii, int flags, int vk) override
    {
        calls << QStringLiteral("key %1 %2 %3 %4").arg(msg).arg(ascii).arg(flags).arg(vk);
        return S_OK;
    }

    QStringList calls;
};

// Records what would be posted. Keysyms sit on level 0 unless listed in levels; posted presses and
// releases of the modifier keysyms update the modifier state, as the X server would.
class FakeDesktop : public platform::IInputInjection
{
public:
    bool IsAvailable() const override { return true; }
    bool MovePointer(int x, int y) override
    {
        log << QStringLiteral("move %1 %2").arg(x).arg(y);
        pointerX = x;
        pointerY = y;
        return true;
    }
    bool PostButton(int button, bool down) override
    {
        log << QStringLiteral("button %1 %2").arg(button).arg(down ? "down" : "up");
        return true;
    }
    int KeysymLevel(quint32 keysym) override
    {
        const auto it = levels.find(keysym);
        return it == levels.end() ? 0 : it->second;
    }
    bool PostKeysym(quint32 keysym, bool down) override
    {
        if (KeysymLevel(keysym) < 0)
            return false;
        log << QStringLiteral("key %1 %2").arg(keysym, 0, 16).arg(down ? "down" : "up");
        const unsigned bit = keysym == 0xffe1 ? platform::ModShift
            : keysym == 0xffe3                ? platform::ModControl
            : keysym == 0xffe9                ? platform::ModAlt
            : keysym == 0xffeb                ? platform::ModSuper
                                              : 0u;
        if (down)
            modifiers |= bit;
        else
            modifiers &= ~bit;
        return true;
    }
    unsigned ModifierState() override { return modifiers; }
    bool QueryPointer(int *x, int *y) override
    {
        if (!pointerReadable)
            return false;
        *x = pointerX;
        *y = pointerY;
        return true;
    }
    quint64 FocusTopLevel() override { return focus; }
    quint64 TopLevelAt(int x, int y) override
    {
        const auto it = windowsAt.find({x, y});
        return it == windowsAt.end() ? 0 : it->second;
    }
    QRect PrimaryOutput() override { return primaryOutput; }
    void SetRefusalHandler(std::function<void()> handler) override { refused = std::move(handler); }

    QStringList log;
    // Who hears that the desktop refused a position: called by a test as a desktop's late answer.
    std::function<void()> refused;
    std::map<quint32, int> levels;
    unsigned modifiers = 0;
    int pointerX = 0;
    int pointerY = 0;
    bool pointerReadable = true;
    quint64 focus = 0;
    std::map<std::pair<int, int>, quint64> windowsAt;
    // Empty: the desktop cannot tell, and the injector's screen geometry is used.
    QRect primaryOutput;
};

// A pooled packet holding bytes, as the call hands received packets over.
inline RefPtr<IPacket> MakePacket(IPacketAllocator *pool, const QByteArray &bytes)
{
    RefPtr<IPacket> packet;
    pool->Allocate(packet.put());
    uchar *buffer = nullptr;
    int capacity = 0;
    packet->GetFrameBuffer(&buffer, &capacity);
    std::memcpy(buffer, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), capacity)));
    return packet;
}

// The bytes of a received message written by the production writer.
inline QByteArray MessageBytes(const InputMessage &m)
{
    QByteArray bytes(kPacketPayloadSize, '\0');
    uint total = 0;
    WriteInputMessage(reinterpret_cast<uchar *>(bytes.data()), bytes.size(), m, &total);
    bytes.truncate(int(total));
    return bytes;
}

inline InputMessage Mouse(const QUuid &from, const QUuid &to, int event, int x, int y, int data = 0)
{
    InputMessage m;
    m.type = EInputType::Mouse;
    m.sender = from;
    m.target = to;
    m.event = event;
    m.x = x;
    m.y = y;
    m.data = data;
    return m;
}

inline InputMessage Key(const QUuid &from, const QUuid &to, int msg, int ascii, int flags, int vk)
{
    InputMessage m;
    m.type = EInputType::Key;
    m.sender = from;
    m.target = to;
    m.msg = msg;
    m.ascii = ascii;
    m.flags = flags;
    m.vk = vk;
    return m;
}

inline InputMessage Cursor(const QUuid &from, int shape, int x, int y)
{
    InputMessage m;
    m.type = EInputType::Cursor;
    m.sender = from;
    m.shape = shape;
    m.x = x;
    m.y = y;
    return m;
}

inline InputMessage Clipboard(const QUuid &from, const QUuid &to, const QByteArray &text)
{
    InputMessage m;
    m.type = EInputType::Clipboard;
    m.sender = from;
    m.target = to;
    m.format = kClipboardFormatUtf8;
    m.text = text;
    return m;
}

} // namespace ZB::inputtest
