// Recording playback controls: the library calls each control makes, the window's playback clock
// (ticked directly, never waited for) and the time texts.

#include "test_window_support.h"

#include "viewer/titlebar.h"
#include "viewer/viewerframe.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

using namespace telarix::test;
using ZB::ZbViewer;

namespace {

// The values are the numbers PlayButton() takes, so their order must match the window's; the last
// test runs through them as 0 to 5.
enum { Begin, StepBack, Play, Stop, StepForward, End };

// An icon is reduced to the colour of one middle pixel, so two icons are told apart if they differ
// there. The pause test asserts this for green and plain before it relies on it.
QString IconKey(const QIcon &icon)
{
    return QString::number(icon.pixmap(16, 16).toImage().pixel(8, 8), 16);
}

} // namespace

TEST(Playback, FormatPlayTime)
{
    // Hours show only when there are some, and days go in front with a dot: 90061 = 86400 + 3600 +
    // 60 + 1 gives 1.01:01:01, while 86400 is a day without hours, 1.00:00. Negative times count
    // as 0.
    const QPair<int, const char *> rows[] = {{-5, "00:00"},       {0, "00:00"},       {1, "00:01"},
                                             {59, "00:59"},       {65, "01:05"},      {600, "10:00"},
                                             {3600, "01:00:00"},  {3725, "01:02:05"}, {86399, "23:59:59"},
                                             {86400, "1.00:00"},  {90061, "1.01:01:01"}};
    for (const auto &row : rows)
        EXPECT_EQ(ZbViewer::FormatPlayTime(row.first), QString::fromLatin1(row.second)) << row.first;
}

TEST(Playback, ButtonsCallTheLibraryAndMoveTheClock)
{
    // The viewer is given the library's address, so the library is declared first and destroyed
    // last.
    FakeTelarix library;
    TestViewer viewer(&library);
    ASSERT_EQ(viewer.SetPlaybackDuration(600), S_OK);
    EXPECT_EQ(viewer.PlaySlider()->maximum(), 600);
    // A zero length is refused with S_FALSE and the old one is kept.
    EXPECT_EQ(viewer.SetPlaybackDuration(0), S_FALSE);
    EXPECT_EQ(viewer.PlaybackDuration(), 600);

    // A step is 30 seconds, held between 0 and the length: 590 + 30 stops at 600, 20 - 30 at 0.
    // Going to the end is such a step too, 100 + 30 = 130, and makes the same StepPlayback(1)
    // call.
    viewer.SetPlaybackPosition(590);
    viewer.SlotBtnPlayStepForward();
    EXPECT_EQ(viewer.PlaybackPosition(), 600);
    viewer.SlotBtnPlayStepBack();
    EXPECT_EQ(viewer.PlaybackPosition(), 570);
    viewer.SetPlaybackPosition(20);
    viewer.SlotBtnPlayStepBack();
    EXPECT_EQ(viewer.PlaybackPosition(), 0);
    viewer.SetPlaybackPosition(100);
    viewer.SlotBtnPlayGotoEnd();
    EXPECT_EQ(viewer.PlaybackPosition(), 130);
    viewer.SlotBtnPlayGotoBegin();
    EXPECT_EQ(viewer.PlaybackPosition(), 0);
    viewer.SlotBtnPlayFastForward();
    viewer.SlotBtnPlayFastForward();
    viewer.SlotBtnPlayFastBack();
    viewer.SlotBtnPlayStop();
    // The log holds the calls in order. Setting the length or the position adds none, and the
    // three fast presses leave two.
    EXPECT_EQ(library.calls, (QStringList{"StepPlayback(1)", "StepPlayback(0)", "StepPlayback(0)", "StepPlayback(1)",
                                          "PlayRecording(1)", "PlayFast(1)", "PlayFast(0)", "HangUp()"}));

    // The buttons are wired (queued) to the same slots.
    library.calls.clear();
    viewer.PlayButton(Stop)->click();
    viewer.PlayButton(Begin)->click();
    // A queued slot runs from the event loop, after click() has returned, so the calls are waited
    // for; they keep the order of the clicks.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return library.calls.size() == 2; }, 30000));
    EXPECT_EQ(library.calls, (QStringList{"HangUp()", "PlayRecording(1)"}));
}

// An unknown length counts as 0 for the step buttons: the clock goes back to 0, and the recorder
// is still asked to step.
TEST(Playback, StepForwardWithUnknownLengthRestartsTheClock)
{
    for (const bool toEnd : {false, true}) {
        SCOPED_TRACE(toEnd ? "to the end" : "step forward");
        FakeTelarix library;
        TestViewer viewer(&library);
        viewer.SetPlaybackPosition(10);
        if (toEnd)
            viewer.SlotBtnPlayGotoEnd();
        else
            viewer.SlotBtnPlayStepForward();
        EXPECT_EQ(viewer.PlaybackPosition(), 0);
        EXPECT_EQ(library.calls, (QStringList{"StepPlayback(1)"}));
    }
}

TEST(Playback, ClockTicksAndStretchesTheSliderWithoutADuration)
{
    FakeTelarix library;
    TestViewer viewer(&library);
    // Position 11 does not fit a maximum of 10, and QSlider would clamp its value to 10, so the
    // range has to grow before the value is set; here it grows to 16.
    viewer.PlaySlider()->setMaximum(10);
    viewer.SetPlaybackPosition(10);
    viewer.SlotPlayTimer();
    EXPECT_EQ(viewer.PlaybackPosition(), 11);
    EXPECT_EQ(viewer.PlaySlider()->maximum(), 16);
    EXPECT_EQ(viewer.PlaySlider()->value(), 11);
    EXPECT_EQ(viewer.PlayLabel()->text(), QStringLiteral("[00:11]"));

    // The first tick reaches 12 and the second must leave it there. With a known length the label
    // shows both times.
    viewer.SetPlaybackDuration(12);
    viewer.SlotPlayTimer();
    viewer.SlotPlayTimer();
    EXPECT_EQ(viewer.PlaybackPosition(), 12) << "never past the duration";
    EXPECT_EQ(viewer.PlayLabel()->text(), QStringLiteral("[00:12 - 00:12]"));
    EXPECT_TRUE(library.calls.isEmpty());
}

TEST(Playback, PauseShowsResumeAndBlinksOncePerTick)
{
    FakeTelarix library;
    TestViewer viewer(&library);
    viewer.SetPlaybackDuration(600);
    viewer.SetPlaybackPosition(65);
    QPushButton *play = viewer.PlayButton(Play);
    EXPECT_EQ(play->toolTip(), QStringLiteral("Play"));

    // The same slot pauses and resumes, passing the library 1 and then 0; the tooltip names what
    // the next press will do.
    viewer.SlotBtnPlayStart();
    EXPECT_TRUE(viewer.IsPaused());
    EXPECT_EQ(play->toolTip(), QStringLiteral("Resume Play"));
    EXPECT_EQ(library.calls, (QStringList{"PausePlayback(1)"}));
    const QString green = IconKey(QIcon(QStringLiteral(":/Images/Resources/media_play_green.png")));
    const QString plain = IconKey(QIcon(QStringLiteral(":/Images/Resources/media_play.png")));
    ASSERT_NE(green, plain);
    EXPECT_EQ(IconKey(play->icon()), green);

    viewer.SlotPlayTimer();
    EXPECT_EQ(viewer.PlayLabel()->text(), QStringLiteral("Paused [01:05 - 10:00]"));
    EXPECT_EQ(IconKey(play->icon()), plain);
    viewer.SlotPlayTimer();
    EXPECT_EQ(IconKey(play->icon()), green);
    EXPECT_EQ(viewer.PlaybackPosition(), 65) << "the clock stands while paused";

    viewer.SlotBtnPlayStart();
    EXPECT_EQ(play->toolTip(), QStringLiteral("Pause Play"));
    EXPECT_EQ(library.calls.last(), QStringLiteral("PausePlayback(0)"));
    viewer.SlotPlayTimer();
    EXPECT_EQ(viewer.PlaybackPosition(), 66);
    EXPECT_EQ(IconKey(play->icon()), IconKey(QIcon(QStringLiteral(":/Images/Resources/media_pause.png"))));
}

TEST(Playback, SliderShowsTheTimeAndJumpsOnRelease)
{
    FakeTelarix library;
    TestViewer viewer(&library);
    viewer.SetPlaybackDuration(600);
    QSlider *slider = viewer.PlaySlider();
    // Between press and release the slider belongs to the user: moving it updates the tooltip, 125
    // being 02:05, and no jump is made before the release, so the log holds a single JumpTo(125).
    viewer.SlotSliderPlayPressed();
    slider->setSliderPosition(125);
    viewer.SlotSliderPlayMoved(125);
    EXPECT_EQ(slider->toolTip(), QStringLiteral("[02:05 - 10:00]"));
    // The clock does not move a held slider.
    viewer.SlotPlayTimer();
    EXPECT_EQ(slider->sliderPosition(), 125);
    slider->setValue(125);
    viewer.SlotSliderPlayReleased();
    EXPECT_EQ(library.calls, (QStringList{"JumpTo(125)"}));
    EXPECT_EQ(viewer.PlaybackPosition(), 125);
    EXPECT_EQ(slider->toolTip(), QStringLiteral("Playback Position"));

    // An action to the same position does nothing; to another one jumps.
    viewer.SlotSliderPlayAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(library.calls.size(), 1);
    // Qt adjusts sliderPosition before it emits actionTriggered, so the position is set first here
    // too and the slot called after it.
    slider->setSliderPosition(300);
    viewer.SlotSliderPlayAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(library.calls.last(), QStringLiteral("JumpTo(300)"));
    EXPECT_EQ(viewer.PlaybackPosition(), 300);
}

TEST(Playback, ModeShowsControlsAndTheWindowAfterHalfASecond)
{
    FakeTelarix library;
    TestViewer viewer(&library);
    ZB::titlebar *bar = viewer.Frame()->TitleBar();
    EXPECT_FALSE(viewer.IsPlaybackMode());
    EXPECT_TRUE(bar->HasStretch());
    // isVisible() is false for a child until its window is shown, so the frame must be shown
    // before the visibility of the controls says anything.
    viewer.Frame()->show();
    EXPECT_FALSE(viewer.PlaySlider()->isVisible());

    EXPECT_EQ(viewer.SetPlaybackMode(true, false), S_OK);
    EXPECT_EQ(viewer.SetPlaybackMode(true, false), S_FALSE);
    EXPECT_FALSE(bar->HasStretch());
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(viewer.PlayButton(i)->isVisible()) << i;
    EXPECT_TRUE(viewer.PlayLabel()->isVisible());
    EXPECT_EQ(viewer.PlayButton(Play)->maximumHeight(), 34);
    EXPECT_EQ(viewer.PlayButton(Play)->iconSize(), QSize(16, 16));
    // The viewer itself appears later, through the event loop, and so is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return viewer.isVisible(); }, 30000));

    // The clock runs while the session is active in playback mode, and stops with it.
    EXPECT_EQ(viewer.PlayClock(), nullptr);
    viewer.SetSessionActive(true);
    // The timer exists only while the session is active, so its absence is a null pointer, not a
    // stopped timer. Its 1000 ms make each tick one second of playback.
    ASSERT_NE(viewer.PlayClock(), nullptr);
    EXPECT_EQ(viewer.PlayClock()->interval(), 1000);
    EXPECT_TRUE(viewer.PlayClock()->isActive());
    viewer.SetSessionActive(false);
    EXPECT_EQ(viewer.PlayClock(), nullptr);
    EXPECT_FALSE(viewer.IsPlaybackMode()) << "a session end leaves playback mode";
    EXPECT_FALSE(viewer.PlaySlider()->isVisible());
}
