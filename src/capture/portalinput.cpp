/*
 * Posts a controller's pointer, buttons, wheel and keys through the PortalShare, and answers
 * questions about the pointer, modifiers and windows from the share or from the wrapped X reader.
 * Posting needs a published stream with control, while reading needs just a published stream and
 * falls back to plain X root coordinates without one. The stream is looked up anew on each call,
 * so a share that starts or ends takes effect at the next one.
 */
#include "capture/portalinput.h"

#include "capture/portalcontrol.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ZB {

namespace {

// Left and right keys map to the same bit. Any other keysym gives 0, which leaves m_held unchanged
// in PostKeysym.
unsigned ModifierOf(quint32 keysym)
{
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R: return platform::ModShift;
    case XK_Control_L:
    case XK_Control_R: return platform::ModControl;
    case XK_Alt_L:
    case XK_Alt_R: return platform::ModAlt;
    case XK_Super_L:
    case XK_Super_R: return platform::ModSuper;
    default: return 0;
    }
}

} // namespace

// A null share is replaced by an empty one, so the methods use m_share unchecked and simply find
// no control. The reader may stay null, so each use of it is guarded.
PortalInputInjection::PortalInputInjection(std::shared_ptr<PortalShare> share,
                                           std::unique_ptr<platform::IInputInjection> reader)
    : m_share(share ? std::move(share) : std::make_shared<PortalShare>()), m_reader(std::move(reader))
{
}

bool PortalInputInjection::IsAvailable() const
{
    return m_share->Control().has_value();
}

bool PortalInputInjection::MovePointer(int x, int y)
{
    // x, y: the stream's pixels, as PrimaryOutput places the shared picture.
    std::weak_ptr<std::function<void()>> refused = m_refused;
    // The answer arrives later, so the callback holds a weak pointer and does nothing once this
    // object is gone or while no handler is set.
    return m_share->NotifyPointerMotionAbsolute(QPoint(x, y), [refused] {
        if (const auto handler = refused.lock(); handler && *handler)
            (*handler)();
    });
}

void PortalInputInjection::SetRefusalHandler(std::function<void()> handler)
{
    *m_refused = std::move(handler);
}

bool PortalInputInjection::PostButton(int button, bool down)
{
    switch (button) {
    case 1: return m_share->NotifyPointerButton(kEvdevButtonLeft, down);
    case 2: return m_share->NotifyPointerButton(kEvdevButtonMiddle, down);
    case 3: return m_share->NotifyPointerButton(kEvdevButtonRight, down);
    case 4:
    case 5:
        // One discrete step a wheel click; the release carries nothing more.
        return !down || m_share->NotifyPointerAxisDiscrete(0, button == 4 ? -1 : 1);
    // Other buttons, such as the horizontal wheel's 6 and 7, are not posted.
    default: return false;
    }
}

int PortalInputInjection::KeysymLevel(quint32 keysym)
{
    return m_reader ? m_reader->KeysymLevel(keysym) : 0;
}

bool PortalInputInjection::PostKeysym(quint32 keysym, bool down)
{
    if (!m_share->NotifyKeyboardKeysym(int(keysym), down))
        return false;
    // Noted after the post succeeded, so a key that was never sent does not count as held.
    const unsigned modifier = ModifierOf(keysym);
    m_held = down ? (m_held | modifier) : (m_held & ~modifier);
    return true;
}

unsigned PortalInputInjection::ModifierState()
{
    return m_held | (m_reader ? m_reader->ModifierState() : 0u);
}

// The X server (XWayland) reads the pointer and the windows in its root coordinates; the shared
// picture is the stream's pixels, the monitor's logical size scaled where the desktop scales.
bool PortalInputInjection::QueryPointer(int *x, int *y)
{
    const std::optional<PortalControlTarget> target = m_share->Stream();
    if (target && target->cursorMode == kCursorMetadata) {
        // The desktop says where its pointer is on the stream, over any window.
        if (!target->pointer)
            return false;
        *x = target->pointer->x();
        *y = target->pointer->y();
        return true;
    }
    // A pointer the desktop draws into the stream is already in the viewers' picture.
    if (target && target->cursorMode == kCursorEmbedded)
        return false;
    int rootX = 0, rootY = 0;
    if (!m_reader || !m_reader->QueryPointer(&rootX, &rootY))
        return false;
    if (!target) {
        *x = rootX;
        *y = rootY;
        return true;
    }
    // With a 1280x720 monitor at 1280,0 and 1920x1080 pixels, root 1920,360 becomes 960,540. The
    // result is not clamped: a pointer on another monitor gives a position outside the stream.
    const QRect monitor = target->MonitorInX(m_reader->PrimaryOutput());
    const QSize pixels = target->Pixels();
    if (monitor.isEmpty() || pixels.isEmpty())
        return false;
    *x = int(std::floor((rootX - monitor.x()) * double(pixels.width()) / monitor.width()));
    *y = int(std::floor((rootY - monitor.y()) * double(pixels.height()) / monitor.height()));
    return true;
}

quint64 PortalInputInjection::FocusTopLevel()
{
    return m_reader ? m_reader->FocusTopLevel() : 0;
}

quint64 PortalInputInjection::TopLevelAt(int x, int y)
{
    if (!m_reader)
        return 0;
    const std::optional<PortalControlTarget> target = m_share->Stream();
    if (!target)
        return m_reader->TopLevelAt(x, y);
    const QRect monitor = target->MonitorInX(m_reader->PrimaryOutput());
    const QSize pixels = target->Pixels();
    if (monitor.isEmpty() || pixels.isEmpty())
        return 0;
    // Clamped so that a position past the edge asks for the window at the edge. On a 1280 wide
    // monitor, pixel 1919 of 1920 maps to 1279, its last column.
    x = std::clamp(x, 0, pixels.width() - 1);
    y = std::clamp(y, 0, pixels.height() - 1);
    return m_reader->TopLevelAt(monitor.x() + int(x * double(monitor.width()) / pixels.width()),
                                monitor.y() + int(y * double(monitor.height()) / pixels.height()));
}

QRect PortalInputInjection::PrimaryOutput()
{
    const std::optional<PortalControlTarget> target = m_share->Stream();
    if (!target)
        return m_reader ? m_reader->PrimaryOutput() : QRect();
    return QRect(QPoint(0, 0), target->Pixels());
}

} // namespace ZB
