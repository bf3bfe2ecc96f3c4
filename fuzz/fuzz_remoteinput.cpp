// Feeds arbitrary bytes to the remote input message reader, directly and through the input
// manager's packet handler. Invariants: nothing is read outside the bytes (AddressSanitizer); an
// accepted message has fields within their wire widths, a clipboard text of exactly its length
// field, and writes back to a packet that reads again to the same message.

#include "core/packetpool.h"
#include "viewer/inputmanager.h"
#include "viewer/remoteinput.h"
#include "viewer/remoteinputevents.h"

#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace ZB;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

class Config : public IInputCaptureConfig
{
public:
    bool GetClipboard() const override { return false; }
    bool GetShareDesktop() const override { return true; }
    bool IsWindowNotShared(zbuint32) const override { return true; }
    bool IsWindowHidden(zbuint32) const override { return false; }
    zbuint32 KeyboardGrabWindow() const override { return 0; }
};

// Checks what reaches the window.
class Window : public ITelarixInternalEvents
{
public:
    HRESULT DrawTile(int, const QRect *, bool, QImage *, zbuint32) override { return S_OK; }
    HRESULT ShowRemoteCursor(int shape, int x, int y) override
    {
        Check(shape >= 0 && shape <= 0xFF && x >= 0 && x <= 0xFFFF && y >= 0 && y <= 0xFFFF);
        return S_OK;
    }
    HRESULT InjectMouse(int, int, int, int) override { return S_OK; }
    HRESULT SetClipboardText(const QString &) override { return S_OK; }
    HRESULT InjectKey(int, int, int, int) override { return S_OK; }
};

bool Same(const InputMessage &a, const InputMessage &b)
{
    if (a.type != b.type || a.sender != b.sender)
        return false;
    switch (a.type) {
    case EInputType::Cursor:
        return a.shape == b.shape && a.x == b.x && a.y == b.y;
    case EInputType::Clipboard:
        return a.format == b.format && a.text == b.text && a.target == b.target;
    case EInputType::Mouse:
        return a.event == b.event && a.x == b.x && a.y == b.y && a.data == b.data && a.target == b.target;
    case EInputType::Key:
        return a.msg == b.msg && a.ascii == b.ascii && a.flags == b.flags && a.vk == b.vk
            && a.target == b.target;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("telarix.*=false"));
        return true;
    }();
    (void)quiet;

    InputMessage msg;
    if (ReadInputMessage(data, size, &msg) == S_OK) {
        Check(msg.x >= 0 && msg.x <= 0xFFFF && msg.y >= 0 && msg.y <= 0xFFFF);
        Check(msg.msg >= 0 && msg.msg <= 0xFF && msg.vk >= 0 && msg.vk <= 0xFF);
        Check(msg.flags >= 0 && msg.flags <= 0xFFFF);
        Check(msg.text.size() <= 0xFFFF);
        // A message with a target flag but a null target id is written back without one, and a
        // text too long for a packet this client could send is not written at all.
        const bool rewritable = msg.type == EInputType::Cursor || !msg.target.isNull();
        if (rewritable && msg.text.size() <= kMaxClipboardBytes) {
            uchar buffer[kPacketPayloadSize] = {};
            uint total = 0;
            Check(SUCCEEDED(WriteInputMessage(buffer, sizeof buffer, msg, &total)));
            InputMessage again;
            Check(ReadInputMessage(buffer, total, &again) == S_OK);
            Check(Same(msg, again));
        }
    }

    // Through a pooled packet and the manager, with the packet's own sender as presenter and
    // controller so that the accepting paths run too.
    static RefPtr<PacketAllocator> pool(new PacketAllocator(QStringLiteral("fuzz")));
    static Config config;
    static Window window;
    RefPtr<IPacket> packet;
    if (FAILED(pool->Allocate(packet.put())))
        return 0;
    uchar *buffer = nullptr;
    int capacity = 0;
    packet->GetFrameBuffer(&buffer, &capacity);
    std::memcpy(buffer, data, std::min<size_t>(size, size_t(capacity)));
    InputMgr mgr(&config);
    mgr.SetInternalEvents(&window);
    if (size >= 22) {
        const QUuid sender = Wire::GetUid(data + 6);
        mgr.SetPresentationGranted(sender, true);
        mgr.SetControlGranted(sender, true);
    }
    mgr.OnPresentationStarted();
    mgr.OnInputPacket(packet.get());
    return 0;
}
