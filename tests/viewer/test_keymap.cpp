// Key tables: lookups with their fallbacks, the records of received key messages, and every
// printable character making the round trip controller -> wire -> keysym.

#include "viewer/keymap.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <Qt>

using namespace ZB;

namespace {

class KeyMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_win.Fill();
        m_x11.Fill();
    }
    WinKeyDefMap m_win;
    X11KeyDefMap m_x11;
};

TEST_F(KeyMapTest, QtLookupInTheWindowsTable)
{
    const struct
    {
        int qtKey, qtMods, vk, ascii;
    } rows[] = {
        {Qt::Key_Shift, QtShift, 16, 0},       // of the rows 16, 160 and 161 the first added wins
        {Qt::Key_Meta, QtMeta, 91, 0},         // Meta is ignored: the row without modifiers
        {Qt::Key_A, QtShift | QtControl, 'A', 'A'},
        {Qt::Key_A, QtControl, 'A', 'a'},
        {'1', QtKeypad | QtShift, 97, '1'},    // no shifted keypad 1: Shift dropped, keypad kept
        {Qt::Key_Up, 0, 38, 0},                // the extended arrow row matches as asked
        {Qt::Key_Home, QtKeypad | QtShift, 36, 0},
        {Qt::Key_F5, QtShift, 116, 0},         // no shifted or keypad F5: the bare row
        {'!', QtShift, 49, '!'},
        {Qt::Key_Backtab, QtShift, 9, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.qtKey);
        KeyDef def;
        ASSERT_TRUE(m_win.Lookup(row.qtKey, row.qtMods, &def));
        EXPECT_EQ(row.vk, def.nativeCode);
        EXPECT_EQ(row.ascii, def.ch);
    }
    // Control and Alt are dropped from the asked modifiers, so their own rows are found only
    // exactly; the first of each group of rows is the one kept under the Qt index.
    KeyDef def;
    EXPECT_FALSE(m_win.Lookup(Qt::Key_Control, QtControl, &def));
    ASSERT_TRUE(m_win.FindByQt(Qt::Key_Control, QtControl, &def));
    EXPECT_EQ(17, def.nativeCode);
    ASSERT_TRUE(m_win.FindByQt(Qt::Key_Alt, QtAlt, &def));
    EXPECT_EQ(18, def.nativeCode);

    KeyDef untouched{1, 2, 3, 4, 5};
    EXPECT_FALSE(m_win.Lookup(Qt::Key_F20, 0, &untouched));
    EXPECT_EQ(3, untouched.nativeCode);
}

TEST_F(KeyMapTest, RecordsOfReceivedKeyMessages)
{
    const struct
    {
        int ascii, flags, vk, qtKey, qtMods;
    } rows[] = {
        {'!', KeyFlagLeftShift, 49, '!', QtShift},
        {'1', 0x00, 49, '1', 0},
        {' ', KeyFlagLeftShift, 32, ' ', 0},       // space never counts as shifted
        {27, 0, 27, Qt::Key_Escape, 0},            // its row carries WinModAlternate
        {'5', KeyFlagKeypad, 101, '5', QtKeypad},  // its row carries WinModAlternate
        {0, KeyFlagExtended, 38, Qt::Key_Up, 0},   // the extended flag picks the arrow key
        {0, 0, 38, Qt::Key_Up, QtKeypad},          // without it, the keypad 8 key as Up
        {0, 0, 162, Qt::Key_Control, QtControl},
        {0, 0, 165, Qt::Key_Alt, QtAlt},           // its row carries WinModExtended
        {0, 0, 161, Qt::Key_Shift, QtShift},
        {0, 0, 91, Qt::Key_Meta, 0},
        {'/', 0, 111, '/', QtKeypad},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.vk);
        KeyDef def;
        ASSERT_TRUE(m_win.FindByVirtualKey(row.ascii, row.flags, row.vk, &def));
        EXPECT_EQ(row.qtKey, def.qtKey);
        EXPECT_EQ(row.qtMods, def.qtMods);
    }
    EXPECT_FALSE(m_win.FindByVirtualKey(0, 0, 255, nullptr));
}

TEST_F(KeyMapTest, X11TableLookups)
{
    KeyDef def;
    // No plain Up row: the fallback that adds the keypad bit finds the arrow key.
    ASSERT_TRUE(m_x11.Lookup(Qt::Key_Up, 0, &def));
    EXPECT_EQ(XK_Up, def.nativeCode);
    EXPECT_EQ(QtKeypad, def.qtMods);
    ASSERT_TRUE(m_x11.Lookup('5', QtKeypad, &def));
    EXPECT_EQ(XK_KP_5, def.nativeCode);
    ASSERT_TRUE(m_x11.Lookup(Qt::Key_Backtab, QtShift, &def));
    EXPECT_EQ(XK_ISO_Left_Tab, def.nativeCode);
    // Control, Alt and Meta are dropped before the lookup, so their own rows are never found.
    EXPECT_FALSE(m_x11.Lookup(Qt::Key_Control, QtControl, &def));
    EXPECT_TRUE(m_x11.Lookup(Qt::Key_Shift, QtShift, &def));
    EXPECT_EQ(XK_Shift_L, def.nativeCode);

    KeyDef control, alt, shift, meta;
    ASSERT_TRUE(m_x11.FindControlKey(&control));
    ASSERT_TRUE(m_x11.FindAltKey(&alt));
    ASSERT_TRUE(m_x11.FindShiftKey(&shift));
    ASSERT_TRUE(m_x11.FindMetaKey(&meta));
    EXPECT_EQ(XK_Control_L, control.nativeCode);
    EXPECT_EQ(XK_Alt_L, alt.nativeCode);
    EXPECT_EQ(XK_Shift_L, shift.nativeCode);
    EXPECT_EQ(XK_Super_L, meta.nativeCode);
}

TEST_F(KeyMapTest, FirstRecordUnderAnIndexWins)
{
    WinKeyDefMap map;
    map.Add(Qt::Key_A, 0, 65, 0, 'a');
    map.Add(Qt::Key_A, 0, 66, 0, 'b');  // same Qt index
    map.Add(Qt::Key_C, 0, 65, 0, 'c');  // same native index
    KeyDef def;
    ASSERT_TRUE(map.FindByQt(Qt::Key_A, 0, &def));
    EXPECT_EQ(65, def.nativeCode);
    ASSERT_TRUE(map.FindByNative(65, 0, &def));
    EXPECT_EQ(Qt::Key_A, def.qtKey);
    ASSERT_TRUE(map.FindByNative(66, 0, &def));
    EXPECT_EQ('b', def.ch);
    EXPECT_EQ(2u, map.QtCount());
    EXPECT_EQ(2u, map.NativeCount());
}

// What a controller's window sends for a typed character, and what the presenter makes of it:
// the keysym must be the character itself (Latin-1 keysyms equal ASCII).
TEST_F(KeyMapTest, EveryPrintableCharacterRoundTrips)
{
    const QByteArray shifted = "~!@#$%^&*()_+{}|:\"<>?ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int c = 0x20; c < 0x7F; ++c) {
        SCOPED_TRACE(c);
        const bool isShifted = shifted.contains(char(c));
        const int qtKey = (c >= 'a' && c <= 'z') ? c - 32 : c;
        KeyDef sent;
        ASSERT_TRUE(m_win.Lookup(qtKey, isShifted ? QtShift : 0, &sent));
        EXPECT_EQ(c, uchar(sent.ch));
        const int flags = KeyFlagDown | (isShifted ? KeyFlagLeftShift : 0);
        KeyDef received;
        ASSERT_TRUE(m_win.FindByVirtualKey(uchar(sent.ch), flags, sent.nativeCode, &received));
        KeyDef posted;
        ASSERT_TRUE(m_x11.Lookup(received.qtKey, received.qtMods, &posted));
        EXPECT_EQ(c, posted.nativeCode);
    }
}

} // namespace
