#pragma once

// Remote control of a Wayland desktop: the pointer and keys a controller sends go to the desktop's
// RemoteDesktop portal on the session the screen share holds (the library's PortalShare,
// capture/portalcontrol.h, which the library hands to this object when it makes it); what is
// read (the pointer, the keyboard map and its modifiers, the windows) still comes from the X
// server this program runs on (XWayland), through the wrapped reader. While no granted session
// is published, nothing is posted: input through XTest would reach only XWayland's windows, not
// the desktop the viewer sees.
//
// While a session is published, the shared picture is the stream's pixels: PrimaryOutput is the
// stream's rectangle at the origin, positions given and read are the stream's pixels, mapped into
// the portal's coordinates for the pointer and into the X server's for the pointer read and the
// windows (portalcontrol.h says how the three spaces meet).
//
// Threads: the GUI thread, as every IInputInjection.

#include "platform/x11input.h"

#include "capture/portalcontrol.h"

#include <memory>

namespace ZB {

class PortalInputInjection final : public platform::IInputInjection
{
public:
    PortalInputInjection(std::shared_ptr<PortalShare> share, std::unique_ptr<platform::IInputInjection> reader);

    bool IsAvailable() const override;
    bool MovePointer(int x, int y) override;
    bool PostButton(int button, bool down) override;
    int KeysymLevel(quint32 keysym) override;
    bool PostKeysym(quint32 keysym, bool down) override;
    unsigned ModifierState() override;
    bool QueryPointer(int *x, int *y) override;
    quint64 FocusTopLevel() override;
    quint64 TopLevelAt(int x, int y) override;
    QRect PrimaryOutput() override;
    void SetRefusalHandler(std::function<void()> handler) override;

private:
    std::shared_ptr<PortalShare> m_share;
    std::unique_ptr<platform::IInputInjection> m_reader;
    // The modifiers posted through the portal and still held: XWayland does not see them.
    unsigned m_held = 0;
    // Shared with the answers still on their way, which may come after this object is gone.
    std::shared_ptr<std::function<void()>> m_refused = std::make_shared<std::function<void()>>();
};

} // namespace ZB
