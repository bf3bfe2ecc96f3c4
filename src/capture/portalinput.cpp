#include "capture/portalinput.h"

#include "capture/portalcontrol.h"

#include <X11/keysym.h>

#include <optional>

namespace ZB {

namespace {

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

PortalInputInjection::PortalInputInjection(std::unique_ptr<platform::IInputInjection> reader)
    : m_reader(std::move(reader))
{
}

bool PortalInputInjection::IsAvailable() const
{
    return CurrentPortalControl().has_value();
}

bool PortalInputInjection::MovePointer(int x, int y)
{
    const std::optional<PortalControlTarget> target = CurrentPortalControl();
    if (!target)
        return false;
    const QRect output = PrimaryOutput();
    return NotifyPortalPointerMotionAbsolute(double(x - output.x()), double(y - output.y()));
}

bool PortalInputInjection::PostButton(int button, bool down)
{
    switch (button) {
    case 1: return NotifyPortalPointerButton(kEvdevButtonLeft, down);
    case 2: return NotifyPortalPointerButton(kEvdevButtonMiddle, down);
    case 3: return NotifyPortalPointerButton(kEvdevButtonRight, down);
    case 4:
    case 5:
        // One discrete step a wheel click; the release carries nothing more.
        return !down || NotifyPortalPointerAxisDiscrete(0, button == 4 ? -1 : 1);
    default: return false;
    }
}

int PortalInputInjection::KeysymLevel(quint32 keysym)
{
    return m_reader ? m_reader->KeysymLevel(keysym) : 0;
}

bool PortalInputInjection::PostKeysym(quint32 keysym, bool down)
{
    if (!NotifyPortalKeyboardKeysym(int(keysym), down))
        return false;
    const unsigned modifier = ModifierOf(keysym);
    m_held = down ? (m_held | modifier) : (m_held & ~modifier);
    return true;
}

unsigned PortalInputInjection::ModifierState()
{
    return m_held | (m_reader ? m_reader->ModifierState() : 0u);
}

bool PortalInputInjection::QueryPointer(int *x, int *y)
{
    return m_reader && m_reader->QueryPointer(x, y);
}

quint64 PortalInputInjection::FocusTopLevel()
{
    return m_reader ? m_reader->FocusTopLevel() : 0;
}

quint64 PortalInputInjection::TopLevelAt(int x, int y)
{
    return m_reader ? m_reader->TopLevelAt(x, y) : 0;
}

QRect PortalInputInjection::PrimaryOutput()
{
    const QRect primary = m_reader ? m_reader->PrimaryOutput() : QRect();
    const std::optional<PortalControlTarget> target = CurrentPortalControl();
    if (!target || target->size.isEmpty() || primary.size() == target->size)
        return primary;
    return QRect(QPoint(0, 0), target->size);
}

} // namespace ZB
