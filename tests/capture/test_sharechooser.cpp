// The share chooser dialog over a capture configuration: which quality buttons it offers and
// enables, which options it shows, what OK and Cancel do to the live configuration and the
// settings file, and the application list that stays empty on this desktop.

#include "capture/applicationlist.h"
#include "capture/capturebase.h"
#include "capture/sharechooser.h"
#include "support/testsupport.h"
#include "test_engine_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QKeySequence>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

using namespace ZB;

namespace {

// Fixes the second argument of FakeGrabber at null and passes the rest through, so the tests
// supply only a configuration and two integers. It overrides nothing.
class NoLists : public enginetest::FakeGrabber
{
public:
    NoLists(CaptureConfig *config, int *a, int *d) : FakeGrabber(config, nullptr, a, d) {}
};

// Gives each test a fresh configuration and one grabber holding a pointer to it. GoogleTest calls
// TearDown before the members are destroyed, so the grabber gets its Release while config, across
// and down still exist.
class ShareChooser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grabber = new NoLists(&config, &across, &down);
        // The fixture holds this one reference for the whole test and gives it back in TearDown;
        // there is no delete, the lifetime goes by the count.
        grabber->AddRef();
    }
    void TearDown() override { grabber->Release(); }
    // The dialogs take the ICaptureInternal side of the grabber, and this cast is the one place
    // that selects it.
    ICaptureInternal *View() { return static_cast<ICaptureInternal *>(grabber); }

    // Declared first, so it is constructed before the configuration and destroyed after it.
    telarix::test::TempConfigHome home;
    CaptureConfig config;
    int across = 0, down = 0;
    NoLists *grabber = nullptr;
};

TEST_F(ShareChooser, QualityButtonsFollowTheMask)
{
    // The bits are 8 for high, 4 for good, 2 for medium and 1 for low. So 14 is 8+4+2 and lacks
    // only low, while 6 is 4+2. Mask 4 has the good bit set, yet expects no button, because one
    // level leaves nothing to choose.
    struct Case {
        int mask;
        bool high, good, medium, low;
    };
    // One button per level whose bit is in the mask; a single level (or none) shows no group.
    for (const Case &c : {Case{15, true, true, true, true}, Case{14, true, true, true, false},
                          Case{6, false, true, true, false}, Case{4, false, false, false, false},
                          Case{0, false, false, false, false}}) {
        // All rows share the expectations below, so the mask is attached to any failure message to
        // tell which row broke.
        SCOPED_TRACE(c.mask);
        config.SetQualityMask(c.mask);
        // Built anew for each row, after the mask is set, so the buttons reflect this row's mask.
        CAppChooser dialog(nullptr, &config, QStringLiteral("Test"), View());
        EXPECT_EQ(dialog.GetHighButton() != nullptr, c.high);
        EXPECT_EQ(dialog.GetGoodButton() != nullptr, c.good);
        EXPECT_EQ(dialog.GetMediumButton() != nullptr, c.medium);
        EXPECT_EQ(dialog.GetLowButton() != nullptr, c.low);
        EXPECT_EQ(dialog.IsQualityGroupShown(), c.high || c.good || c.medium || c.low);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Test Presentation Settings"));
        EXPECT_EQ(dialog.GetRefreshButton(), nullptr); // no list sections on this desktop
        ASSERT_NE(dialog.GetOkButton(), nullptr);
        EXPECT_TRUE(dialog.GetOkButton()->isEnabled()); // the desktop is shared by default
    }
}

TEST_F(ShareChooser, CheckedAndEnabledButtonsByDepth)
{
    config.SetQualityMask(15);
    config.SetUseDriver(true);
    // Level 4 is the good bit of the mask, hence the checked Good button below.
    config.SetQuality(4);
    CAppChooser dialog(nullptr, &config, QStringLiteral("Test"), View());
    // The override goes in before the slot is called, so that the update works with depth 32 and
    // not with whatever screen the test runs on.
    dialog.SetDepthOverride(32);
    dialog.SlotDisplayChanged();
    EXPECT_TRUE(dialog.GetGoodButton()->isChecked());
    EXPECT_FALSE(dialog.GetHighButton()->isChecked());
    EXPECT_TRUE(dialog.GetGoodButton()->isEnabled());
    EXPECT_TRUE(dialog.GetMediumButton()->isEnabled());
    EXPECT_TRUE(dialog.GetLowButton()->isEnabled());
    EXPECT_EQ(dialog.GetScreenDepth(), 32);

    // On a 16-bit screen without QEP the working copy's quality 8 falls to what the screen allows
    // and High is disabled.
    CaptureConfig shallow;
    shallow.SetQualityMask(15);
    shallow.SetUseQep(false);
    shallow.SetQuality(8);
    CAppChooser small(nullptr, &shallow, QStringLiteral("Test"), View());
    small.SetDepthOverride(16);
    small.SlotDisplayChanged();
    // Only a drop below 8 is required; which lower level is picked is left open here.
    EXPECT_LT(small.GetWorkingCopy().GetQuality(), 8);
    EXPECT_FALSE(small.GetHighButton()->isEnabled());
    EXPECT_FALSE(small.GetHighButton()->isChecked());
    EXPECT_EQ(shallow.GetQuality(), 8); // the live configuration is untouched
}

TEST_F(ShareChooser, OptionsGroupAndOkButton)
{
    config.SetAllowRecord(false);
    {
        CAppChooser dialog(nullptr, &config, QStringLiteral("Test"), View());
        ASSERT_NE(dialog.GetOutlineBox(), nullptr);
        EXPECT_EQ(dialog.GetOutlineBox()->text(), QStringLiteral("&Show Red Outline when Sharing"));
        // Compared with the configuration and not with a fixed value, so this holds whichever way
        // the outline default is set.
        EXPECT_EQ(dialog.GetOutlineBox()->isChecked(), config.GetOutline());
        ASSERT_NE(dialog.GetHideMeBox(), nullptr);
        EXPECT_EQ(dialog.GetHideMeBox()->text(),
                  QStringLiteral("Hide this program's &windows from Guests (they see solid Green)"));
        EXPECT_TRUE(dialog.GetHideMeBox()->isChecked()) << "HideMe is on by default";
        EXPECT_EQ(dialog.GetRecordBox(), nullptr);
    }
    // Alt and a letter reaches each control, no two of them the same one.
    config.SetAllowRecord(true);
    config.SetQualityMask(15);
    {
        CAppChooser dialog(nullptr, &config, QStringLiteral("Test"), View());
        // Maps each shortcut to the text of the button that claimed it, so a clash can name both
        // buttons.
        QHash<QKeySequence, QString> taken;
        for (const QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
            const QKeySequence key = QKeySequence::mnemonic(button->text());
            // A text without an ampersand yields an empty sequence. Without this skip, two such
            // buttons would count as a clash.
            if (key.isEmpty())
                continue;
            EXPECT_FALSE(taken.contains(key)) << qPrintable(button->text()) << " and " << qPrintable(taken.value(key));
            taken.insert(key, button->text());
        }
        // The W comes from "&windows" in the box's text. A missing entry would give an empty
        // string and fail the comparison too.
        EXPECT_EQ(taken.value(QKeySequence(Qt::ALT | Qt::Key_W)), dialog.GetHideMeBox()->text());
    }
    config.SetQualityMask(14);
    config.SetAllowRecord(true);
    // Sharing the desktop is what enables OK by default, so turning it off leaves the dialog with
    // nothing to share.
    config.SetShareDesktop(false);
    CAppChooser dialog(nullptr, &config, QStringLiteral("Test"), View());
    ASSERT_NE(dialog.GetRecordBox(), nullptr);
    EXPECT_EQ(dialog.GetRecordBox()->text(), QStringLiteral("&Record when Sharing"));
    EXPECT_FALSE(dialog.GetOkButton()->isEnabled()); // nothing shared
    // The slot of the box this dialog does not make changes nothing.
    const bool clipboard = dialog.GetWorkingCopy().GetClipboard();
    dialog.SlotShareClipboard();
    EXPECT_EQ(dialog.GetWorkingCopy().GetClipboard(), clipboard);
    EXPECT_EQ(dialog.Reload(), S_OK);
    // A dialog can be built without a grabber, but Reload then reports failure.
    CAppChooser bare(nullptr, &config, QStringLiteral("Test"), nullptr);
    EXPECT_EQ(bare.Reload(), E_FAIL);
}

TEST_F(ShareChooser, CancelKeepsAndOkAssignsAndSaves)
{
    config.SetQualityMask(15);
    config.SetQuality(4);
    // Both options start on, so a single click on each box below must turn it off.
    config.SetOutline(true);
    config.SetHideMe(true);
    {
        CAppChooser dialog(nullptr, &config, QStringLiteral("Test"), View());
        dialog.GetLowButton()->click();
        dialog.GetOutlineBox()->click();
        dialog.GetHideMeBox()->click();
        EXPECT_EQ(dialog.GetWorkingCopy().GetOutline(), false);
        EXPECT_EQ(dialog.GetWorkingCopy().GetHideMe(), false);
        dialog.SlotCancel();
        // 0 is QDialog's Rejected and 1, expected after OK further down, is Accepted.
        EXPECT_EQ(dialog.result(), 0);
    }
    // Low was clicked, which is level 1, but that went to the working copy; the live value is
    // still 4.
    EXPECT_EQ(config.GetQuality(), 4);
    EXPECT_TRUE(config.GetOutline());
    EXPECT_TRUE(config.GetHideMe());
    const QString file = QSettings(QStringLiteral("Zorbeth"), QStringLiteral("Telarix")).fileName();
    // Passes when no settings file exists at all, or when it exists without the Quality key.
    EXPECT_FALSE(QFile::exists(file) && QSettings(file, QSettings::IniFormat).contains(QStringLiteral("Quality")));

    // A second dialog starts again from the unchanged configuration, so the same clicks switch
    // both options from on to off.
    CAppChooser dialog(nullptr, &config, QStringLiteral("Test"), View());
    dialog.GetOutlineBox()->click();
    dialog.GetHideMeBox()->click();
    dialog.SlotOK();
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_FALSE(config.GetOutline());
    // HideMe off: the own windows are no longer kept out of the picture.
    EXPECT_FALSE(config.GetHideMe());
    EXPECT_NE(config.IsHiddenApplication(config.GetOwnApplicationId()), S_OK);
    QSettings saved(QStringLiteral("Zorbeth"), QStringLiteral("Telarix"));
    // Only two options were changed, yet every key listed must be present: OK writes the other
    // settings as well.
    for (const char *key : {"Outline", "Clipboard", "AutoRecord", "AllowRecord", "Pinned", "UseQep", "UseJp2k",
                            "UseDriver", "Quality", "QualityMask", "ShareDesktop", "HideMe"})
        EXPECT_TRUE(saved.contains(QLatin1String(key))) << key;
    // A missing key would also read as false, so this check relies on the contains loop above.
    EXPECT_EQ(saved.value(QStringLiteral("Outline")).toBool(), false);
    EXPECT_EQ(saved.value(QStringLiteral("HideMe")).toBool(), false);
    // Kept: a configuration made later (the next start) reads it back.
    CaptureConfig next;
    // HideMe is on in a new configuration, so the false below can only come from the saved
    // settings.
    next.Load();
    EXPECT_FALSE(next.GetHideMe());
}

TEST_F(ShareChooser, ApplicationListStaysEmpty)
{
    Applications base(&config);
    // Looking up an id in a list that has not been filled fails.
    EXPECT_EQ(base.FindApplication(1), E_FAIL);
    EXPECT_EQ(base.Refresh(), S_OK);
    EXPECT_EQ(base.GetCount(), 0);
    ApplicationsMac desktop(&config);
    // The base list refreshes successfully to nothing, while this one reports that it is not
    // implemented; both keep a count of 0.
    EXPECT_EQ(desktop.Refresh(), E_NOTIMPL);
    EXPECT_EQ(desktop.GetCount(), 0);
    EXPECT_EQ(desktop.GetDebugName(), QStringLiteral("Applications"));
}

// Under a real X server: the grabber's ChooseShare runs the dialog modally; OK closes it.
TEST(X11ShareChooser, GrabberRunsTheDialogAndOkAcceptsIt)
{
    telarix::test::TempConfigHome home;
    CaptureConfig config;
    config.SetQualityMask(15);
    int across = 0, down = 0;
    auto *grabber = new NoLists(&config, &across, &down);
    grabber->AddRef();
    CAppChooser::Register();

    bool shown = false;
    QSize size;
    // ChooseShare blocks until the dialog closes, so the clicks are queued beforehand and run
    // inside the dialog's own event loop. The captured locals stay valid because the call returns
    // before the test ends.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<CAppChooser *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, 30000));
        shown = dialog->isVisible();
        // Visibility and size are copied out while the dialog is open, for checking after
        // ChooseShare has returned.
        size = dialog->size();
        dialog->GetMediumButton()->click();
        QTest::mouseClick(dialog->GetOkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(grabber->ChooseShare(0, QStringLiteral("Telarix")), S_OK);
    EXPECT_TRUE(shown);
    EXPECT_GT(size.width(), 100);
    // Medium is level 2, so the click travelled through OK into the live configuration.
    EXPECT_EQ(config.GetQuality(), 2);

    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<CAppChooser *>(QApplication::activeModalWidget()))
            QTest::mouseClick(dialog->GetCancelButton(), Qt::LeftButton);
    });
    // S_FALSE also counts as a success code under COM rules, so callers must compare the exact
    // value to tell Cancel from OK.
    EXPECT_EQ(grabber->ChooseShare(0, QStringLiteral("Telarix")), S_FALSE);
    // The runner is static state that outlives the grabber, so it is cleared to keep later tests
    // from inheriting it.
    CaptureBase::SetShareChooserRunner(nullptr);
    grabber->Release();
}

} // namespace
