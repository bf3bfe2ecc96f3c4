#pragma once

// Key tables that bridge the three key vocabularies of remote control, and the scoped key objects
// that post keys on the presenter.
//
// Key messages name keys the Windows way (virtual-key code, character, modifier flags); that is
// the language of the wire. Locally keys are Qt key codes and modifiers, and on this desktop they
// are posted as X keysyms. WinKeyDefMap translates Qt <-> Windows virtual keys, X11KeyDefMap
// Qt -> X keysyms. Both are filled once and only read afterwards (GUI thread).

#include "foundation/zbtypes.h"

#include <map>

namespace platform {
class IInputInjection;
}

namespace ZB {

// Qt key code of an empty record.
constexpr int InvalidQtKey = 0x1FFFFFF;

// Qt modifier bits as Qt::KeyboardModifier has them.
constexpr int QtShift = 0x02000000;
constexpr int QtControl = 0x04000000;
constexpr int QtAlt = 0x08000000;
constexpr int QtMeta = 0x10000000;
constexpr int QtKeypad = 0x20000000;

// Native modifier bits of the Windows table.
constexpr int WinModShift = 0x1;
constexpr int WinModControl = 0x2;
constexpr int WinModAlt = 0x4;
constexpr int WinModLeftWin = 0x8;
constexpr int WinModRightShift = 0x10;
constexpr int WinModRightControl = 0x20;
constexpr int WinModRightAlt = 0x40;
constexpr int WinModRightWin = 0x80;
// Carried by the keypad digit and decimal-point rows and by Escape.
constexpr int WinModAlternate = 0x200;
constexpr int WinModExtended = 0x1000000;

// Native modifier bits of the X keysym table: what kind of key the keysym sits on. They only
// describe the row; which shift level a keysym needs is asked of the keyboard map when posting.
constexpr int X11ModShifted = 0x200;
constexpr int X11ModKeypad = 0x10000;
constexpr int X11ModFunction = 0x20000;

// Key-message flag bits (the wire's 16-bit flags field).
constexpr int KeyFlagDown = 0x0001;
constexpr int KeyFlagUp = 0x0002;
constexpr int KeyFlagExtended = 0x0004;
constexpr int KeyFlagLeftShift = 0x0010;
constexpr int KeyFlagRightShift = 0x0020;
constexpr int KeyFlagLeftControl = 0x0040;
constexpr int KeyFlagRightControl = 0x0080;
constexpr int KeyFlagLeftAlt = 0x0100;
constexpr int KeyFlagRightAlt = 0x0200;
constexpr int KeyFlagLeftWindows = 0x0400;
constexpr int KeyFlagRightWindows = 0x0800;
constexpr int KeyFlagKeypad = 0x1000;

struct KeyDef
{
    int qtKey = InvalidQtKey;
    int qtMods = 0;
    int nativeCode = 0;
    int nativeMods = 0;
    char ch = 0;

    bool IsEmpty() const { return qtKey == InvalidQtKey; }
};

class KeyDefMap
{
public:
    KeyDefMap() = default;
    virtual ~KeyDefMap() = default;

    // Inserts the record under its Qt index and its native index; in each map the record first
    // added under an index stays.
    void Add(int qtKey, int qtMods, int nativeCode, int nativeMods, char ch);

    // Exact lookups; on a miss they answer false and leave *out unchanged.
    bool FindByQt(int qtKey, int qtMods, KeyDef *out) const;
    bool FindByNative(int code, int nativeMods, KeyDef *out) const;
    // By Qt key, ignoring Control, Alt and Meta, with fallbacks over Shift and Keypad.
    bool Lookup(int qtKey, int qtMods, KeyDef *out) const;
    // The record of a received key message (Windows table).
    bool FindByVirtualKey(int ascii, int flags, int vk, KeyDef *out) const;

    bool FindShiftKey(KeyDef *out) const;
    bool FindControlKey(KeyDef *out) const;
    bool FindAltKey(KeyDef *out) const;
    bool FindMetaKey(KeyDef *out) const;

    size_t QtCount() const { return m_byQt.size(); }
    size_t NativeCount() const { return m_byNative.size(); }

    static zbuint32 QtIndex(int qtKey, int qtMods)
    {
        return zbuint32(qtKey) | (zbuint32(qtMods) >> 16);
    }

protected:
    virtual zbuint32 NativeIndex(int code, int nativeMods) const
    {
        return zbuint32(code) | zbuint32(nativeMods);
    }

private:
    bool FindModifierKey(int qtKey, int qtMod, KeyDef *out) const;

    std::map<zbuint32, KeyDef> m_byQt;
    std::map<zbuint32, KeyDef> m_byNative;
};

// Qt key <-> Windows virtual-key code (Microsoft's published codes): the wire's vocabulary.
class WinKeyDefMap : public KeyDefMap
{
public:
    void Fill();

protected:
    zbuint32 NativeIndex(int code, int nativeMods) const override
    {
        return zbuint32(nativeMods) | (zbuint32(code) << 16);
    }
};

// Qt key -> X keysym: how a key is posted on this desktop. Printable ASCII keysyms equal their
// character, so the character rows carry the character as their keysym.
class X11KeyDefMap : public KeyDefMap
{
public:
    void Fill();

protected:
    // Keysyms are unique by themselves; the row kind is not part of the index.
    zbuint32 NativeIndex(int code, int) const override { return zbuint32(code); }
};

// The Alt and Windows exchange of outgoing and injected key messages. It suits a Mac keyboard,
// where Qt reports the Option key as Alt and the Control key as Meta. On Linux, Qt maps Ctrl, Alt
// and Super the way Windows names them, so the exchange is off here.
constexpr bool kExchangeAltAndWindows = false;

// Swaps the left/right Alt flag bits with the left/right Windows bits and the codes 164<->91,
// 165<->92 and 18<->157; everything else is unchanged. Callers apply it only when their exchange
// flag is set.
void ExchangeAltAndWindows(int *flags, uchar *vk);

// One key of the X table, posted through the injection layer. Press and Release answer whether
// the key was up (Press) or down (Release) before; only the Shift, Control, Alt and Super keys are
// tested against the keyboard state, for every other key both tests answer true.
class OsKey
{
public:
    OsKey(platform::IInputInjection *input, const KeyDef &def) : m_input(input), m_def(def) {}
    virtual ~OsKey() = default;

    bool Press();
    bool Release();
    // For a modifier key: its modifier is held now (WasDown) or not (WasUp). Other keys: true.
    bool WasDown() const;
    bool WasUp() const;
    // Whether the last Press or Release reached the display.
    bool Posted() const { return m_posted; }

protected:
    platform::IInputInjection *m_input;
    KeyDef m_def;
    bool m_posted = false;
};

// A modifier pressed around one key: the destructor undoes what this object did and leaves a
// modifier that was already down before down.
class OsShiftKey : private OsKey
{
public:
    OsShiftKey(platform::IInputInjection *input, const KeyDef &def) : OsKey(input, def) {}
    ~OsShiftKey() override;

    // Presses the modifier and remembers whether this object must release it again.
    void PressAround() { m_pressed = Press(); }

private:
    bool m_released = false;
    bool m_pressed = false;
};

} // namespace ZB
