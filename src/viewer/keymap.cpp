/*
 * Builds two lookup tables, Qt keys to Windows virtual keys and Qt keys to X keysyms, and posts
 * keysyms with their press state tracked. Each Fill feeds rows to Add, which files them under a Qt
 * index and a native index; a table answers nothing until it has been filled. A received key
 * message is resolved by FindByVirtualKey in the Windows table, and the Qt key and modifiers of
 * that record can then be looked up in the X table to get a record that OsKey can post. Row order
 * matters in both tables, since the first row under an index stays.
 */
#include "viewer/keymap.h"

#include "platform/x11input.h"

#include <X11/keysym.h>

#include <Qt>

namespace ZB {

namespace {

// Qt key of a character key: letters by their upper-case code, everything else by its own.
int QtKeyOf(char c)
{
    // Both 'a' and 'A' give 65, so the plain and shifted rows of a letter share a Qt key and
    // differ in the QtShift bit. The unsigned cast keeps a char above 127 from turning negative.
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : static_cast<unsigned char>(c);
}

// The character keys of a US keyboard, with the Windows virtual-key code of each key.
struct CharKey
{
    char ch;
    // Digits and letters use their ASCII code, upper-case for letters. The X table takes just ch
    // from these rows and ignores this field.
    int vk;
};

// Unshifted, in keyboard order.
constexpr CharKey kPlainKeys[] = {
    {'`', 192}, {'1', '1'}, {'2', '2'}, {'3', '3'}, {'4', '4'}, {'5', '5'}, {'6', '6'},
    {'7', '7'}, {'8', '8'}, {'9', '9'}, {'0', '0'}, {'-', 189}, {'=', 187}, {'q', 'Q'},
    {'w', 'W'}, {'e', 'E'}, {'r', 'R'}, {'t', 'T'}, {'y', 'Y'}, {'u', 'U'}, {'i', 'I'},
    {'o', 'O'}, {'p', 'P'}, {'[', 219}, {']', 221}, {'\\', 220}, {'a', 'A'}, {'s', 'S'},
    {'d', 'D'}, {'f', 'F'}, {'g', 'G'}, {'h', 'H'}, {'j', 'J'}, {'k', 'K'}, {'l', 'L'},
    {';', 186}, {'\'', 222}, {'z', 'Z'}, {'x', 'X'}, {'c', 'C'}, {'v', 'V'}, {'b', 'B'},
    {'n', 'N'}, {'m', 'M'}, {',', 188}, {'.', 190}, {'/', 191}, {' ', 32},
};
// One more than the shifted table because Space has no shifted row; Lookup finds Shift+Space by
// dropping Shift.
static_assert(std::size(kPlainKeys) == 48);

// Shifted: the shifted character and the code of its unshifted key.
constexpr CharKey kShiftedKeys[] = {
    {'~', 192}, {'!', '1'}, {'@', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'}, {'^', '6'},
    {'&', '7'}, {'*', '8'}, {'(', '9'}, {')', '0'}, {'_', 189}, {'+', 187}, {'{', 219},
    {'}', 221}, {'|', 220}, {':', 186}, {'"', 222}, {'<', 188}, {'>', 190}, {'?', 191},
    {'Q', 'Q'}, {'W', 'W'}, {'E', 'E'}, {'R', 'R'}, {'T', 'T'}, {'Y', 'Y'}, {'U', 'U'},
    {'I', 'I'}, {'O', 'O'}, {'P', 'P'}, {'A', 'A'}, {'S', 'S'}, {'D', 'D'}, {'F', 'F'},
    {'G', 'G'}, {'H', 'H'}, {'J', 'J'}, {'K', 'K'}, {'L', 'L'}, {'Z', 'Z'}, {'X', 'X'},
    {'C', 'C'}, {'V', 'V'}, {'B', 'B'}, {'N', 'N'}, {'M', 'M'},
};
static_assert(std::size(kShiftedKeys) == 47);

} // namespace

// The two maps decide separately: a row whose Qt index is taken can still enter the native map.
// NativeIndex is virtual, so each table forms its own native index here.
void KeyDefMap::Add(int qtKey, int qtMods, int nativeCode, int nativeMods, char ch)
{
    const KeyDef def{qtKey, qtMods, nativeCode, nativeMods, ch};
    // emplace keeps an existing entry: the first record under an index wins.
    m_byQt.emplace(QtIndex(qtKey, qtMods), def);
    m_byNative.emplace(NativeIndex(nativeCode, nativeMods), def);
}

bool KeyDefMap::FindByQt(int qtKey, int qtMods, KeyDef *out) const
{
    const auto it = m_byQt.find(QtIndex(qtKey, qtMods));
    if (it == m_byQt.end())
        return false;
    // A null out turns the lookup into a plain test for existence.
    if (out)
        *out = it->second;
    return true;
}

bool KeyDefMap::FindByNative(int code, int nativeMods, KeyDef *out) const
{
    const auto it = m_byNative.find(NativeIndex(code, nativeMods));
    if (it == m_byNative.end())
        return false;
    if (out)
        *out = it->second;
    return true;
}

bool KeyDefMap::Lookup(int qtKey, int qtMods, KeyDef *out) const
{
    // Shortcuts resolve to the key beneath them: Ctrl+Shift+A is looked up as Shift+A. It also
    // means that rows stored under QtControl, QtAlt or QtMeta cannot be reached from here;
    // FindModifierKey serves those.
    const int mods = qtMods & ~(QtControl | QtAlt | QtMeta);
    if (FindByQt(qtKey, mods, out))
        return true;
    // The exact row has been tried, so bits are now given up one at a time, Shift before Keypad,
    // to stay as close to the request as possible.
    if ((mods & QtShift) && FindByQt(qtKey, mods & ~QtShift, out))
        return true;
    if ((mods & QtKeypad) && FindByQt(qtKey, mods & ~QtKeypad, out))
        return true;
    if ((mods & QtShift) && (mods & QtKeypad) && FindByQt(qtKey, mods & ~(QtShift | QtKeypad), out))
        return true;
    // Some keys exist only as keypad rows, such as Num Lock in the Windows table and the arrows in
    // the X table; a request without the keypad bit finds them here.
    if (!(mods & QtKeypad) && FindByQt(qtKey, QtKeypad, out))
        return true;
    // This attempt matters when qtMods holds a further bit, which the attempts that only remove
    // Shift or Keypad leave in the index.
    return FindByQt(qtKey, 0, out);
}

bool KeyDefMap::FindByVirtualKey(int ascii, int flags, int vk, KeyDef *out) const
{
    // The extended flag separates keys that share a code: 36 with it is the Home key, without it
    // Home on the keypad.
    int mods = (flags & KeyFlagExtended) ? WinModExtended : 0;
    // Modifier rows carry their own modifier bit in the native index, so the bit is derived from
    // the code. The generic codes 16, 17 and 18 count as left-hand keys.
    switch (vk) {
    case 16:
    case 160:
        mods |= WinModShift;
        break;
    case 161:
        mods |= WinModRightShift;
        break;
    case 17:
    case 162:
        mods |= WinModControl;
        break;
    case 163:
        mods |= WinModRightControl;
        break;
    case 18:
    case 164:
        mods |= WinModAlt;
        break;
    case 165:
        mods |= WinModRightAlt;
        break;
    case 91:
        mods |= WinModLeftWin;
        break;
    case 92:
        mods |= WinModRightWin;
        break;
    default:
        // Shift selects another row only for visible characters: code 65 with character 'A' and a
        // Shift flag gives index 0x410001, the shifted row. Space and keys without a character
        // keep their unshifted row.
        if (ascii > 32 && (flags & (KeyFlagLeftShift | KeyFlagRightShift)))
            mods |= WinModShift;
        break;
    }
    // The second attempt reaches the keypad digits, the decimal point and Escape. The third covers
    // rows stored as extended when the message lacks that flag: code 165 misses with 0x40 and
    // 0x240, then matches with 0x1000040.
    return FindByNative(vk, mods, out) || FindByNative(vk, mods | WinModAlternate, out)
        || FindByNative(vk, mods | WinModExtended, out);
}

bool KeyDefMap::FindModifierKey(int qtKey, int qtMod, KeyDef *out) const
{
    // Lookup strips Control, Alt and Meta, so modifier keys are searched directly. The bare
    // attempt is needed for Meta, which the Windows table stores without a modifier and the X
    // table under QtMeta.
    return FindByQt(qtKey, qtMod, out) || FindByQt(qtKey, 0, out);
}

bool KeyDefMap::FindShiftKey(KeyDef *out) const { return FindModifierKey(Qt::Key_Shift, QtShift, out); }
bool KeyDefMap::FindControlKey(KeyDef *out) const { return FindModifierKey(Qt::Key_Control, QtControl, out); }
bool KeyDefMap::FindAltKey(KeyDef *out) const { return FindModifierKey(Qt::Key_Alt, QtAlt, out); }
bool KeyDefMap::FindMetaKey(KeyDef *out) const { return FindModifierKey(Qt::Key_Meta, QtMeta, out); }

void WinKeyDefMap::Fill()
{
    // For example, 'a' gets Qt index 0x41 and native index 0x410000, while 'A' from the next loop
    // gets 0x241 and 0x410001.
    for (const CharKey &k : kPlainKeys)
        Add(QtKeyOf(k.ch), 0, k.vk, 0, k.ch);
    for (const CharKey &k : kShiftedKeys)
        Add(QtKeyOf(k.ch), QtShift, k.vk, WinModShift, k.ch);

    // Keypad: digits and the decimal point carry the alternate bit, the divide key is extended.
    for (int i = 0; i <= 9; ++i)
        Add('0' + i, QtKeypad, 96 + i, WinModAlternate, char('0' + i));
    Add('.', QtKeypad, 110, WinModAlternate, '.');
    Add('*', QtKeypad, 106, 0, '*');
    Add('-', QtKeypad, 109, 0, '-');
    Add('+', QtKeypad, 107, 0, '+');
    Add('/', QtKeypad, 111, WinModExtended, '/');

    // Other keys, in this order: where two rows share a Qt index the earlier one wins.
    Add(Qt::Key_CapsLock, 0, 20, 0, 0);
    Add(Qt::Key_ScrollLock, 0, 145, 0, 0);
    Add(Qt::Key_NumLock, QtKeypad, 144, WinModExtended, 0);
    // These generic rows must precede the left and right ones below: a Qt Shift then translates to
    // 16, while the rows for 160 and 161 enter just the native map and serve received messages.
    Add(Qt::Key_Shift, QtShift, 16, WinModShift, 0);
    Add(Qt::Key_Control, QtControl, 17, WinModControl, 0);
    Add(Qt::Key_Alt, QtAlt, 18, WinModAlt, 0);
    Add(Qt::Key_Escape, 0, 27, WinModAlternate, 0);
    for (int i = 0; i < 12; ++i)
        Add(Qt::Key_F1 + i, 0, 112 + i, 0, 0);
    Add(Qt::Key_Pause, 0, 19, 0, 0);
    Add(Qt::Key_Backspace, 0, 8, 0, 0);
    Add(Qt::Key_Insert, 0, 45, WinModExtended, 0);
    Add(Qt::Key_Home, 0, 36, WinModExtended, 0);
    Add(Qt::Key_PageUp, 0, 33, WinModExtended, 0);
    Add(Qt::Key_Tab, 0, 9, 0, 0);
    Add(Qt::Key_Delete, 0, 46, WinModExtended, 0);
    Add(Qt::Key_End, 0, 35, WinModExtended, 0);
    Add(Qt::Key_PageDown, 0, 34, WinModExtended, 0);
    // Keypad navigation shares its codes with the separate navigation keys; the missing extended
    // bit and QtKeypad keep both indexes distinct.
    Add(Qt::Key_Home, QtKeypad, 36, 0, 0);
    Add(Qt::Key_Up, QtKeypad, 38, 0, 0);
    Add(Qt::Key_PageUp, QtKeypad, 33, 0, 0);
    Add(Qt::Key_Return, 0, 13, 0, 0);
    Add(Qt::Key_Left, QtKeypad, 37, 0, 0);
    Add(Qt::Key_Clear, QtKeypad, 12, 0, 0);
    Add(Qt::Key_Right, QtKeypad, 39, 0, 0);
    Add(Qt::Key_Shift, QtShift, 160, WinModShift, 0);
    Add(Qt::Key_Shift, QtShift, 161, WinModRightShift, 0);
    Add(Qt::Key_Up, 0, 38, WinModExtended, 0);
    Add(Qt::Key_End, QtKeypad, 35, 0, 0);
    Add(Qt::Key_Down, QtKeypad, 40, 0, 0);
    Add(Qt::Key_PageDown, QtKeypad, 34, 0, 0);
    Add(Qt::Key_Enter, QtKeypad, 13, WinModExtended, 0);
    Add(Qt::Key_Control, QtControl, 162, WinModControl, 0);
    // The left key comes before the right one, so Qt Meta translates to 91; 92 is found by its
    // native index only.
    Add(Qt::Key_Meta, 0, 91, WinModExtended | WinModLeftWin, 0);
    Add(Qt::Key_Alt, QtAlt, 164, WinModAlt, 0);
    Add(Qt::Key_Alt, QtAlt, 165, WinModExtended | WinModRightAlt, 0);
    Add(Qt::Key_Meta, 0, 92, WinModExtended | WinModRightWin, 0);
    Add(Qt::Key_Menu, 0, 93, WinModExtended, 0);
    Add(Qt::Key_Control, QtControl, 163, WinModExtended | WinModRightControl, 0);
    Add(Qt::Key_Left, 0, 37, WinModExtended, 0);
    Add(Qt::Key_Down, 0, 40, WinModExtended, 0);
    Add(Qt::Key_Right, 0, 39, WinModExtended, 0);
    Add(Qt::Key_Insert, QtKeypad, 45, 0, 0);
    Add(Qt::Key_Delete, QtKeypad, 46, 0, 0);
    Add(Qt::Key_Backspace, QtShift, 8, WinModShift, 0);
    // Qt reports Shift+Tab as Key_Backtab, which goes out as Tab's code 9 with Shift.
    Add(Qt::Key_Backtab, QtShift, 9, WinModShift, 0);
}

void X11KeyDefMap::Fill()
{
    // Latin-1 keysyms equal the character code for printable ASCII (XK_a 0x61, XK_exclam 0x21).
    for (const CharKey &k : kPlainKeys)
        Add(QtKeyOf(k.ch), 0, static_cast<unsigned char>(k.ch), 0, k.ch);
    // The shifted character is a keysym of its own, 'A' 0x41 beside 'a' 0x61, so both rows fit in
    // a native map that ignores modifiers.
    for (const CharKey &k : kShiftedKeys)
        Add(QtKeyOf(k.ch), QtShift, static_cast<unsigned char>(k.ch), X11ModShifted, k.ch);

    struct KeypadKey
    {
        char ch;
        int keysym;
    };
    constexpr KeypadKey keypad[] = {
        {'=', XK_KP_Equal}, {'/', XK_KP_Divide}, {'*', XK_KP_Multiply}, {'-', XK_KP_Subtract},
        {'+', XK_KP_Add}, {'.', XK_KP_Decimal}, {'0', XK_KP_0}, {'1', XK_KP_1},
        {'2', XK_KP_2}, {'3', XK_KP_3}, {'4', XK_KP_4}, {'5', XK_KP_5},
        {'6', XK_KP_6}, {'7', XK_KP_7}, {'8', XK_KP_8}, {'9', XK_KP_9},
    };
    for (const KeypadKey &k : keypad)
        Add(k.ch, QtKeypad, k.keysym, X11ModKeypad, k.ch);

    Add(Qt::Key_CapsLock, 0, XK_Caps_Lock, 0, 0);
    Add(Qt::Key_NumLock, 0, XK_Num_Lock, 0, 0);
    Add(Qt::Key_ScrollLock, 0, XK_Scroll_Lock, 0, 0);
    Add(Qt::Key_Escape, 0, XK_Escape, 0, 0);
    // The keysyms from XK_F1 on are consecutive, as are the Qt codes, so one offset serves both.
    for (int i = 0; i < 16; ++i)
        Add(Qt::Key_F1 + i, 0, XK_F1 + i, X11ModFunction, 0);
    Add(Qt::Key_Backspace, 0, XK_BackSpace, 0, 0);
    Add(Qt::Key_Help, 0, XK_Help, X11ModFunction, 0);
    Add(Qt::Key_Home, 0, XK_Home, X11ModFunction, 0);
    Add(Qt::Key_PageUp, 0, XK_Prior, X11ModFunction, 0);
    Add(Qt::Key_Clear, 0, XK_Clear, X11ModFunction, 0);
    Add(Qt::Key_Tab, 0, XK_Tab, 0, 0);
    Add(Qt::Key_Delete, 0, XK_Delete, X11ModFunction, 0);
    Add(Qt::Key_End, 0, XK_End, X11ModFunction, 0);
    Add(Qt::Key_PageDown, 0, XK_Next, X11ModFunction, 0);
    Add(Qt::Key_Return, 0, XK_Return, 0, 0);
    // Shift+Tab is its own keysym on the Tab key's shifted level.
    Add(Qt::Key_Backtab, QtShift, XK_ISO_Left_Tab, X11ModShifted, 0);
    Add(Qt::Key_Enter, QtKeypad, XK_KP_Enter, X11ModKeypad, 0);
    // The arrows have keypad rows only, so an exact FindByQt without QtKeypad misses them and
    // Lookup's fallback is needed.
    Add(Qt::Key_Up, QtKeypad, XK_Up, X11ModKeypad | X11ModFunction, 0);
    Add(Qt::Key_Left, QtKeypad, XK_Left, X11ModKeypad | X11ModFunction, 0);
    Add(Qt::Key_Down, QtKeypad, XK_Down, X11ModKeypad | X11ModFunction, 0);
    Add(Qt::Key_Right, QtKeypad, XK_Right, X11ModKeypad | X11ModFunction, 0);
    // PC keys a Mac keyboard lacks, present on every keyboard this client runs with.
    Add(Qt::Key_Insert, 0, XK_Insert, X11ModFunction, 0);
    Add(Qt::Key_Pause, 0, XK_Pause, 0, 0);
    Add(Qt::Key_Menu, 0, XK_Menu, 0, 0);
    // The modifiers, posted as their left-hand keys.
    Add(Qt::Key_Shift, QtShift, XK_Shift_L, 0, 0);
    // Stored under their own modifier bit, which is what FindModifierKey asks for first.
    Add(Qt::Key_Control, QtControl, XK_Control_L, 0, 0);
    Add(Qt::Key_Alt, QtAlt, XK_Alt_L, 0, 0);
    Add(Qt::Key_Meta, QtMeta, XK_Super_L, 0, 0);
}

void ExchangeAltAndWindows(int *flags, uchar *vk)
{
    if (flags) {
        // Tests read the old value while f is built, so a moved bit is not moved back: 0x0101
        // becomes 0x0401, and Alt and Windows held together on one side stay as they are.
        const int old = *flags;
        int f = old & ~(KeyFlagLeftAlt | KeyFlagRightAlt | KeyFlagLeftWindows | KeyFlagRightWindows);
        if (old & KeyFlagLeftAlt)
            f |= KeyFlagLeftWindows;
        if (old & KeyFlagRightAlt)
            f |= KeyFlagRightWindows;
        if (old & KeyFlagLeftWindows)
            f |= KeyFlagLeftAlt;
        if (old & KeyFlagRightWindows)
            f |= KeyFlagRightAlt;
        *flags = f;
    }
    if (vk) {
        // A single switch on the incoming code exchanges it once; applying the function again
        // restores the original.
        switch (*vk) {
        case 164: *vk = 91; break;
        case 165: *vk = 92; break;
        case 91: *vk = 164; break;
        case 92: *vk = 165; break;
        case 18: *vk = 157; break;
        case 157: *vk = 18; break;
        default: break;
        }
    }
}

namespace {

// The held-state bit of a modifier keysym; 0 for every other key.
unsigned ModifierBitOf(int keysym)
{
    // Left and right keys share one state bit, so a held right Shift also makes the left one count
    // as down.
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
        return platform::ModShift;
    case XK_Control_L:
    case XK_Control_R:
        return platform::ModControl;
    case XK_Alt_L:
    case XK_Alt_R:
        return platform::ModAlt;
    case XK_Super_L:
    case XK_Super_R:
        return platform::ModSuper;
    default:
        return 0;
    }
}

} // namespace

// Without an input layer a modifier counts as up. For other keys this and WasUp both answer true,
// so the two are not opposites.
bool OsKey::WasDown() const
{
    const unsigned bit = ModifierBitOf(m_def.nativeCode);
    if (!bit)
        return true;
    return m_input && (m_input->ModifierState() & bit) != 0;
}

bool OsKey::WasUp() const
{
    const unsigned bit = ModifierBitOf(m_def.nativeCode);
    if (!bit)
        return true;
    return !m_input || (m_input->ModifierState() & bit) == 0;
}

bool OsKey::Press()
{
    if (m_def.IsEmpty())
        return false;
    // Read before posting, because the post itself may change the modifier state. The answer
    // describes that earlier state, not success; Posted tells whether the key went out.
    const bool wasUp = WasUp();
    m_posted = false;
    if (!m_input)
        return wasUp;
    // A keysym on the shifted level of its key (an upper-case letter, '!', Shift+Tab) needs Shift;
    // when the controller's Shift is not already held here, Shift is wrapped around this key only.
    const bool wrapShift = m_input->KeysymLevel(quint32(m_def.nativeCode)) == 1
        && !(m_input->ModifierState() & platform::ModShift);
    if (wrapShift)
        m_input->PostKeysym(XK_Shift_L, true);
    m_posted = m_input->PostKeysym(quint32(m_def.nativeCode), true);
    // Shift goes up again right after the key goes down, since the shifted level matters at the
    // press; the later Release therefore posts the key alone.
    if (wrapShift)
        m_input->PostKeysym(XK_Shift_L, false);
    return wasUp;
}

bool OsKey::Release()
{
    if (m_def.IsEmpty())
        return false;
    // As in Press, the state is taken before the post.
    const bool wasDown = WasDown();
    m_posted = m_input && m_input->PostKeysym(quint32(m_def.nativeCode), false);
    return wasDown;
}

// PressAround leaves m_pressed true only if the modifier was up before, so one that was already
// held is not released here. An empty record gives false and posts nothing. The input layer must
// outlive this object because the release is posted from the destructor.
OsShiftKey::~OsShiftKey()
{
    if (m_released)
        m_pressed = Press();
    else if (m_pressed)
        m_released = Release();
}

} // namespace ZB
