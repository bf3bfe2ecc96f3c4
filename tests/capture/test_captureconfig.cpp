/*
 * Checks the capture settings: how a requested quality level turns into the level, colour depth
 * and codec values really used, which applications and windows count as shared or hidden, and how
 * the settings are saved and loaded. The setters correct the state as they go, so the outcome
 * depends on the order of calls; the quality mask in particular has to be set before a level that
 * it must allow. Shared and hidden sets work in pairs, where adding an id to one takes it out of
 * the other. The file tests use a temporary configuration folder and an outside script to read or
 * write the settings file.
 */
#include "capture/captureconfig.h"
#include "foundation/settings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

using ZB::CaptureConfig;
using telarix::test::TempConfigHome;

// These are the raw starting values. The highest level is still 4 although mask 14 holds bit 8,
// because the bounds are worked out only when a setter validates.
TEST(CaptureConfig, FreshDefaultsBeforeValidation)
{
    CaptureConfig config;
    EXPECT_EQ(config.GetQuality(), 4);
    EXPECT_EQ(config.GetQualityMask(), 14);
    EXPECT_EQ(config.GetMaxQuality(), 4);
    EXPECT_EQ(config.GetMinQuality(), 2);
    EXPECT_EQ(config.GetBitsPerPixel(), 24);
    EXPECT_EQ(config.GetQepPaletteType(), -1);
    EXPECT_EQ(config.GetQepMode(), 2);
    EXPECT_FALSE(config.GetUseQep());
    EXPECT_TRUE(config.GetUseDriver());
    EXPECT_TRUE(config.GetShareDesktop());
    EXPECT_TRUE(config.GetHideMe());
    EXPECT_FALSE(config.GetFormatChanged());
    // The program's own id for the shared and hidden sets is the id of the thread, here the one
    // that built the configuration.
    EXPECT_EQ(config.GetOwnApplicationId(), CaptureConfig::CurrentThreadId());
    // The own-application rule is applied only by the setters, not by construction.
    EXPECT_EQ(config.HasHiddenApplications(), S_FALSE);
}

// Validation without the palette codec: the level is clamped by mask, bounds and screen depth,
// and the transmit depth follows the level.
TEST(CaptureConfig, ValidateWithoutQep)
{
    struct Case {
        int screenDepth;
        bool useDriver;
        int mask;
        int quality;
        int expectQuality;
        int expectDepth;
    };
    // Where nothing limits it, level 8 sends 24 bits, 4 sends 16, 2 sends 8 and 1 sends 4. A
    // 16-bit screen brings level 8 down to 4. On the 8-bit screen the last row ends at level 4 but
    // sends 8 bits, since the depth does not go above that of the screen.
    const Case cases[] = {
        {32, true, 15, 8, 8, 24},
        // Mask 14 holds bit 8 (8 + 4 + 2): High is kept, by the clamping rule's arithmetic.
        {32, true, 14, 8, 8, 24},
        {32, true, 14, 4, 4, 16},
        {32, true, 14, 1, 4, 16}, // Low is not in mask 14: cleared, then Good
        {32, true, 15, 1, 1, 4},
        {32, true, 15, 2, 2, 8},
        {16, true, 15, 8, 4, 16},
        {16, true, 15, 2, 2, 8},
        {16, false, 15, 1, 4, 16},
        {8, false, 15, 2, 1, 4},
        {8, false, 15, 1, 4, 8},
        {32, true, 0, 8, 4, 16}, // empty mask: ClampQuality chooses Good
        {32, true, 15, 12, 8, 24}, // two bits: above max, becomes max
    };
    for (const Case &c : cases) {
        CaptureConfig config;
        config.SetScreenBitsPerPixel(c.screenDepth);
        config.SetUseDriver(c.useDriver);
        config.SetQualityMask(c.mask);
        // Set last, so that the level is judged with the screen, the driver and the mask of the
        // row already in place.
        config.SetQuality(c.quality);
        EXPECT_EQ(config.GetQuality(), c.expectQuality)
            << "screen " << c.screenDepth << " driver " << c.useDriver << " mask " << c.mask << " q " << c.quality;
        EXPECT_EQ(config.GetBitsPerPixel(), c.expectDepth)
            << "screen " << c.screenDepth << " driver " << c.useDriver << " mask " << c.mask << " q " << c.quality;
        // Without the palette codec the palette type stays at -1, whatever the level.
        EXPECT_EQ(config.GetQepPaletteType(), -1);
    }
}

TEST(CaptureConfig, ValidateWithQepDerivesCodecParameters)
{
    struct Case {
        int quality;
        int paletteType, sourceBits, channelBits, mode;
    };
    // The columns are level, palette type, source bits, channel bits and mode. Only levels 1 and 2
    // get a palette type other than -1, and only level 4 leaves the 24-bit source with 8-bit
    // channels, for 16 bits with 5-bit channels and mode 7.
    const Case cases[] = {{8, -1, 24, 8, 0}, {4, -1, 16, 5, 7}, {1, 3, 24, 8, 0}, {2, 0, 24, 8, 0}};
    for (const Case &c : cases) {
        CaptureConfig config;
        config.SetQualityMask(15);
        config.SetUseQep(true);
        config.SetQuality(c.quality);
        // With the codec on, the depth is 24 for every level in the table, whereas without it
        // level 1 would send only 4 bits.
        EXPECT_EQ(config.GetBitsPerPixel(), 24);
        EXPECT_EQ(config.GetMaxQuality(), 8);
        EXPECT_EQ(config.GetMinQuality(), 1);
        EXPECT_EQ(config.GetQepPaletteType(), c.paletteType) << c.quality;
        EXPECT_EQ(config.GetQepSourceBits(), c.sourceBits) << c.quality;
        EXPECT_EQ(config.GetQepChannelBits(), c.channelBits) << c.quality;
        EXPECT_EQ(config.GetQepMode(), c.mode) << c.quality;
        // Values given to derived setters are replaced by the derived ones.
        config.SetQepMode(99);
        // The 99 is gone at once: the mode is worked out again from the level, so a caller cannot
        // choose it directly.
        EXPECT_EQ(config.GetQepMode(), c.mode);
    }
}

TEST(CaptureConfig, BitsPerPixelSetterOnlyRaisesFormatChanged)
{
    CaptureConfig config;
    config.SetQuality(8);
    // Choosing the level may have raised the flag already; it is cleared so that the next checks
    // see only what SetBitsPerPixel does.
    config.SetFormatChanged(false);
    EXPECT_EQ(config.SetBitsPerPixel(config.GetBitsPerPixel()), S_FALSE);
    EXPECT_FALSE(config.GetFormatChanged());
    const int derived = config.GetBitsPerPixel();
    // S_OK and the raised flag report a change, yet the depth read back is still the one derived
    // from the level. To change the depth itself, change the level, as below.
    EXPECT_EQ(config.SetBitsPerPixel(8), S_OK);
    EXPECT_TRUE(config.GetFormatChanged());
    EXPECT_EQ(config.GetBitsPerPixel(), derived);

    // A validating change of the transmit depth raises it too.
    config.SetFormatChanged(false);
    config.SetQuality(4);
    EXPECT_EQ(config.GetBitsPerPixel(), 16);
    EXPECT_TRUE(config.GetFormatChanged());
}

TEST(CaptureConfig, HideMeAndShareDesktopRule)
{
    CaptureConfig config;
    const zbuint32 own = config.GetOwnApplicationId();
    // The program's own id starts out as shared, so that the rule has something to move.
    config.AddSharedApplication(own);
    // The desktop is shared by default, so this sets the value it already has. No share change is
    // reported, but the own-application rule still runs and hides the program.
    EXPECT_EQ(config.SetShareDesktop(true), S_OK);
    EXPECT_FALSE(config.GetShareChanged());
    EXPECT_EQ(config.IsHiddenApplication(own), S_OK);
    EXPECT_EQ(config.IsSharedApplication(own), S_FALSE); // the paired add moved it
    config.SetHideMe(false);
    EXPECT_EQ(config.IsHiddenApplication(own), S_FALSE);
    config.SetHideMe(true);
    // Hide Me is on again here, and still the program is not hidden: the rule needs both Hide Me
    // and a shared desktop.
    config.SetShareDesktop(false);
    EXPECT_TRUE(config.GetShareChanged());
    EXPECT_EQ(config.IsHiddenApplication(own), S_FALSE);
}

TEST(CaptureConfig, SetsPairAndIterateInOrder)
{
    CaptureConfig config;
    config.AddHiddenApplication(5);
    config.AddSharedApplication(5);
    EXPECT_EQ(config.IsSharedApplication(5), S_OK);
    EXPECT_EQ(config.IsHiddenApplication(5), S_FALSE);

    config.AddSharedApplication(30);
    // This id has its top bit set. Read as a signed number it would be -16 and come first, so its
    // place at the end shows that ids are compared as unsigned.
    config.AddSharedApplication(0xFFFFFFF0u);
    config.AddSharedApplication(7);
    std::vector<zbuint32> seen;
    // The lambda captures nothing; the list and the configuration reach it through the context
    // pointer, which must stay valid for the whole walk.
    auto collect = [](zbuint32 id, void *context) {
        auto *self = static_cast<std::pair<std::vector<zbuint32> *, CaptureConfig *> *>(context);
        self->first->push_back(id);
        // Callbacks run without the lock held by another thread's view: re-entry works.
        self->second->IsSharedApplication(id);
    };
    std::pair<std::vector<zbuint32> *, CaptureConfig *> context{&seen, &config};
    EXPECT_EQ(config.ForEachSharedApplication(collect, &context), S_OK);
    // The ids were added as 5, 30, 0xFFFFFFF0, 7 and come back in rising order, not in the order
    // of adding.
    EXPECT_EQ(seen, (std::vector<zbuint32>{5, 7, 30, 0xFFFFFFF0u}));
    // A missing callback is refused with an error, even though there are ids to visit.
    EXPECT_EQ(config.ForEachSharedApplication(nullptr, nullptr), E_FAIL);

    config.SetWindowHidden(9, true);
    bool hidden = false;
    config.GetWindowHidden(9, &hidden);
    EXPECT_TRUE(hidden);
    config.SetWindowShared(9, true); // moves it out of the hidden windows
    config.GetWindowHidden(9, &hidden);
    EXPECT_FALSE(hidden);
    EXPECT_EQ(config.HasSharedWindows(), S_OK);

    // Windows are answered through application 0.
    bool shared = true;
    // Window 9 is in the set of shared windows and the answer is still false, because this
    // question does not look at that set. Starting from true shows that the result was written.
    config.GetWindowShared(9, &shared);
    EXPECT_FALSE(shared);
    config.AddSharedApplication(0);
    // Window 1234 was never added anywhere; id 0 among the shared applications is enough for it to
    // count as shared and included.
    config.GetWindowShared(1234, &shared);
    EXPECT_TRUE(shared);
    EXPECT_EQ(config.IsWindowIncluded(1234), S_OK);

    // Empties the applications and the windows together.
    config.ClearShared();
    EXPECT_EQ(config.HasSharedApplications(), S_FALSE);
    EXPECT_EQ(config.HasSharedWindows(), S_FALSE);
}

TEST(CaptureConfig, NothingSharedAndCopy)
{
    CaptureConfig config;
    // A new configuration shares the desktop, so something is shared. The answer is a plain 0 or
    // 1, not a result code such as S_OK.
    EXPECT_EQ(config.IsNothingShared(), 0);
    config.SetShareDesktop(false);
    EXPECT_EQ(config.IsNothingShared(), 1);
    bool sharing = true;
    // The answer comes twice, as S_FALSE and through the pointer; the variable starts as true so
    // that the write can be seen.
    EXPECT_EQ(config.IsSharing(&sharing), S_FALSE);
    EXPECT_FALSE(sharing);
    // One shared application is enough to count as sharing, even with the desktop off.
    config.AddSharedApplication(42);
    EXPECT_EQ(config.IsNothingShared(), 0);

    // The mask comes first: under the default mask 14, level 1 would be cleared and replaced by 4,
    // and the copy would not show a value of its own.
    config.SetQualityMask(15);
    config.SetQuality(1);
    config.SetOutline(false);
    CaptureConfig copy(config);
    EXPECT_EQ(copy.GetQuality(), 1);
    EXPECT_FALSE(copy.GetOutline());
    EXPECT_FALSE(copy.GetShareDesktop());
    EXPECT_EQ(copy.IsSharedApplication(42), S_OK);
    EXPECT_EQ(copy.GetOwnApplicationId(), config.GetOwnApplicationId());
}

// The twelve keys go to "Zorbeth/Telarix.conf" through the settings store; an outside reader
// sees them in [General], and a new configuration loads the seven it reads back.
TEST(CaptureConfig, SaveAndLoadThroughTheSettingsFile)
{
    TempConfigHome home;
    // The temporary home must exist before the store opens, so that the file is made there and not
    // in the user's own configuration.
    ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK);

    CaptureConfig config;
    config.SetQualityMask(15);
    config.SetQuality(2);
    config.SetOutline(false);
    config.SetClipboard(false);
    config.SetAutoRecord(true);
    config.SetAllowRecord(true);
    config.SetHideMe(false);
    config.SetUseQep(false);
    // Differs from the default, so that the loaded configuration can show below that this key is
    // not read back.
    config.SetShareDesktop(false);
    ASSERT_EQ(config.Save(), S_OK);

    const QString file = home.configPath() + QStringLiteral("/Zorbeth/Telarix.conf");
    ASSERT_TRUE(QFile::exists(file));
    QByteArray dump;
    // The store is still open here, so Save itself must have brought the values to disk for
    // another process to see them.
    ASSERT_EQ(telarix::test::runPython(QStringLiteral("settings_ini.py"),
                                       {QStringLiteral("dump"), file}, &dump),
              0);
    const QJsonObject general = QJsonDocument::fromJson(dump).object().value(QStringLiteral("General")).toObject();
    EXPECT_EQ(general.value(QStringLiteral("Outline")).toString(), QStringLiteral("false"));
    EXPECT_EQ(general.value(QStringLiteral("Clipboard")).toString(), QStringLiteral("false"));
    EXPECT_EQ(general.value(QStringLiteral("AutoRecord")).toString(), QStringLiteral("true"));
    EXPECT_EQ(general.value(QStringLiteral("AllowRecord")).toString(), QStringLiteral("true"));
    // Pinned, UseJp2k and UseDriver were not set above; Save writes their current values along
    // with the rest.
    EXPECT_EQ(general.value(QStringLiteral("Pinned")).toString(), QStringLiteral("true"));
    EXPECT_EQ(general.value(QStringLiteral("UseQep")).toString(), QStringLiteral("false"));
    EXPECT_EQ(general.value(QStringLiteral("UseJp2k")).toString(), QStringLiteral("false"));
    EXPECT_EQ(general.value(QStringLiteral("UseDriver")).toString(), QStringLiteral("true"));
    EXPECT_EQ(general.value(QStringLiteral("Quality")).toString(), QStringLiteral("2"));
    EXPECT_EQ(general.value(QStringLiteral("QualityMask")).toString(), QStringLiteral("15"));
    EXPECT_EQ(general.value(QStringLiteral("ShareDesktop")).toString(), QStringLiteral("false"));
    EXPECT_EQ(general.value(QStringLiteral("HideMe")).toString(), QStringLiteral("false"));

    // A second object starts from the defaults, so values such as mask 15 or Hide Me off can only
    // come from the file.
    CaptureConfig loaded;
    EXPECT_EQ(loaded.Load(), S_OK);
    EXPECT_FALSE(loaded.GetOutline());
    EXPECT_FALSE(loaded.GetClipboard());
    EXPECT_TRUE(loaded.GetAutoRecord());
    EXPECT_TRUE(loaded.GetAllowRecord());
    EXPECT_FALSE(loaded.GetHideMe());
    EXPECT_EQ(loaded.GetQualityMask(), 15);
    // Level 2 survives because it is also part of the default mask 14, which still applies when
    // the level is read.
    EXPECT_EQ(loaded.GetQuality(), 2);
    EXPECT_TRUE(loaded.GetShareDesktop()); // written, never read back
    SettingsClose();
}

TEST(CaptureConfig, LoadAppliesQualityBeforeMask)
{
    TempConfigHome home;
    SettingsClose(); // the private file path is used when the store is closed
    const QString file = home.configPath() + QStringLiteral("/Zorbeth/Telarix.conf");
    // Nothing has been saved in this home yet, so the folder for the file is made by hand.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    // The values are strings, in the same form in which the dump of a saved file shows them.
    const QByteArray input = R"({"Quality": "1", "QualityMask": "15", "Outline": "false"})";
    ASSERT_EQ(telarix::test::runPython(QStringLiteral("settings_ini.py"),
                                       {QStringLiteral("write"), file}, nullptr, input),
              0);
    CaptureConfig config;
    config.Load();
    // Low is cleared by the default mask 14 before the saved mask 15 is applied.
    EXPECT_EQ(config.GetQuality(), 4);
    EXPECT_EQ(config.GetQualityMask(), 15);
    // Shows that the file was really read, since a quality of 4 is also the default.
    EXPECT_FALSE(config.GetOutline());
}
