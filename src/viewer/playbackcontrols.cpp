// Recording playback controls of the remote-screen window: six buttons, a position slider and a
// time label in the title bar, and the window's own playback clock (the recorder reports no
// running position, so the window counts one second per second while playing).

#include "viewer/itelarix.h"
#include "foundation/accessibility.h"
#include "viewer/remotescreenwindow.h"
#include "viewer/titlebar.h"
#include "viewer/viewerframe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolTip>

namespace ZB {

namespace {

// The values index m_btnPlay, so their order must match the specs table in BuildPlaybackControls;
// SlotBtnPlayStart and SlotPlayTimer pick the play button by BtnPlay.
enum PlayButton { BtnBegin, BtnStepBack, BtnPlay, BtnStop, BtnStepForward, BtnEnd };

} // namespace

// Builds the text from the largest unit down, leaving out days and hours when they are zero, while
// minutes and seconds appear in any case. 75 gives "01:15"; 93784 splits into 1 day, 2 hours, 3
// minutes and 4 seconds and gives "1.02:03:04". Zero and negative input give "00:00".
QString ZbViewer::FormatPlayTime(int seconds)
{
    if (seconds < 1)
        return tr("00:00");
    const int days = seconds / 86400;
    const int hours = (seconds / 3600) % 24;
    const int minutes = (seconds / 60) % 60;
    const int secs = seconds % 60;
    QString text;
    if (days > 0)
        text += QStringLiteral("%1.").arg(days);
    if (hours != 0)
        text += QStringLiteral("%1:").arg(hours, 2, 10, QLatin1Char('0'));
    text += QStringLiteral("%1:").arg(minutes, 2, 10, QLatin1Char('0'));
    text += QStringLiteral("%1").arg(secs, 2, 10, QLatin1Char('0'));
    return text;
}

// The minimum and maximum height are set to the same value, which fixes the height and leaves the
// width to the layout. The parent widget owns the button; the layout only places it.
QPushButton *ZbViewer::MakePlaybackButton(QWidget *parent, QBoxLayout *layout, const QString &icon,
                                          const QString &toolTip)
{
    auto *button = new QPushButton(parent);
    button->setMinimumHeight(m_buttonHeight);
    button->setMaximumHeight(m_buttonHeight);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(16, 16));
    SetToolTipAndName(button, toolTip);
    layout->addWidget(button);
    return button;
}

// Must run before the methods that use the slider, label or play button, since most of them use
// these pointers unchecked. SetPlaybackMode is the exception: it tests m_playGroup first.
void ZbViewer::BuildPlaybackControls(QWidget *titleBar, QBoxLayout *titleLayout, int position)
{
    m_playGroup = new QHBoxLayout();
    m_playGroup->setSpacing(1);
    m_playGroup->setContentsMargins(0, 0, 0, 0);
    m_playGroup->setSizeConstraint(QLayout::SetNoConstraint);

    struct ButtonSpec
    {
        const char *toolTip;
        const char *icon;
        void (ZbViewer::*slot)();
    };
    // The rows follow the PlayButton order. QT_TR_NOOP only marks the tooltips for translation;
    // the tr() call in the loop below looks them up when the button is made.
    const ButtonSpec specs[6] = {
        {QT_TR_NOOP("Play From Beginning"), ":/Images/Resources/media_beginning.png", &ZbViewer::SlotBtnPlayGotoBegin},
        {QT_TR_NOOP("Step Back"), ":/Images/Resources/media_step_back.png", &ZbViewer::SlotBtnPlayStepBack},
        {QT_TR_NOOP("Play"), ":/Images/Resources/media_play.png", &ZbViewer::SlotBtnPlayStart},
        {QT_TR_NOOP("Stop"), ":/Images/Resources/media_stop.png", &ZbViewer::SlotBtnPlayStop},
        {QT_TR_NOOP("Step Forward"), ":/Images/Resources/media_step_forward.png", &ZbViewer::SlotBtnPlayStepForward},
        {QT_TR_NOOP("Goto End"), ":/Images/Resources/media_end.png", &ZbViewer::SlotBtnPlayGotoEnd},
    };
    for (int i = 0; i < 6; ++i) {
        m_btnPlay[i] = MakePlaybackButton(titleBar, m_playGroup, QString::fromLatin1(specs[i].icon), tr(specs[i].toolTip));
        // A queued connection runs the slot from the event loop, after the button has finished
        // handling its click.
        connect(m_btnPlay[i], &QPushButton::clicked, this, specs[i].slot, Qt::QueuedConnection);
    }

    m_sliderPlay = new QSlider(Qt::Horizontal, titleBar);
    // Without tracking, a drag emits sliderMoved but triggers no action until the handle is let
    // go. With tracking, each movement would reach SlotSliderPlayAction and make the recorder jump
    // during the drag.
    m_sliderPlay->setTracking(false);
    m_sliderPlay->setMinimumSize(0, m_buttonHeight);
    m_sliderPlay->setMaximumSize(16777215, m_buttonHeight);
    m_sliderPlay->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    connect(m_sliderPlay, &QSlider::sliderMoved, this, &ZbViewer::SlotSliderPlayMoved, Qt::QueuedConnection);
    connect(m_sliderPlay, &QSlider::sliderPressed, this, &ZbViewer::SlotSliderPlayPressed, Qt::QueuedConnection);
    // The queue matters here: with tracking off, Qt emits sliderReleased before it commits the
    // dragged position to value(), which SlotSliderPlayReleased reads.
    connect(m_sliderPlay, &QSlider::sliderReleased, this, &ZbViewer::SlotSliderPlayReleased, Qt::QueuedConnection);
    connect(m_sliderPlay, &QSlider::actionTriggered, this, &ZbViewer::SlotSliderPlayAction, Qt::QueuedConnection);
    m_playGroup->addWidget(m_sliderPlay);

    m_labelPlay = new QLabel(tr("Play Duration"), titleBar);
    m_labelPlay->setFont(font());
    m_labelPlay->setMinimumHeight(m_buttonHeight);
    m_labelPlay->setMaximumHeight(m_buttonHeight);
    m_playGroup->addWidget(m_labelPlay);
    // Seeds the copy that SetPlaybackLabel compares against, so it matches the label from the
    // start.
    m_labelText = m_labelPlay->text();

    titleLayout->insertLayout(position, m_playGroup, 500);
}

QPushButton *ZbViewer::PlayButton(int index) const
{
    return index >= 0 && index < 6 ? m_btnPlay[index] : nullptr;
}

// Returns S_FALSE without touching anything when the mode is already as asked, unless force is
// set, which applies the visibility again. The mode is recorded even if the controls have not been
// built.
HRESULT ZbViewer::SetPlaybackMode(bool on, bool force)
{
    if (on == m_playbackMode && !force)
        return S_FALSE;
    m_playbackMode = on;
    if (m_playGroup) {
        m_frame->TitleBar()->SetStretch(!on);
        for (QPushButton *button : m_btnPlay)
            button->setVisible(on);
        m_sliderPlay->setVisible(on);
        m_labelPlay->setVisible(on);
    }
    // Because this is the timer's context object, the delayed call is dropped if the window is
    // destroyed within the half second.
    if (on)
        QTimer::singleShot(500, this, &ZbViewer::SlotSetViewerVisible);
    return S_OK;
}

// A zero or negative length is refused with S_FALSE and the earlier duration stays. The slider
// works in int, so its maximum is capped at INT_MAX while m_duration keeps the full value.
HRESULT ZbViewer::SetPlaybackDuration(qint64 seconds)
{
    if (seconds <= 0)
        return S_FALSE;
    QMutexLocker lock(&m_playLock);
    m_duration = seconds;
    m_sliderPlay->setMaximum(static_cast<int>(qMin<qint64>(seconds, INT_MAX)));
    return S_OK;
}

qint64 ZbViewer::PlaybackPosition() const
{
    QMutexLocker lock(&m_playLock);
    return m_position;
}

qint64 ZbViewer::PlaybackDuration() const
{
    QMutexLocker lock(&m_playLock);
    return m_duration;
}

void ZbViewer::SetPlaybackPosition(qint64 seconds)
{
    QMutexLocker lock(&m_playLock);
    m_position = seconds;
}

// Skips the widget update when the text has not changed. Label changes must go through here, or
// m_labelText goes stale and a needed update could be skipped.
void ZbViewer::SetPlaybackLabel(const QString &text)
{
    if (text == m_labelText)
        return;
    m_labelText = text;
    m_labelPlay->setText(text);
}

void ZbViewer::SlotBtnPlayGotoBegin()
{
    {
        // The inner block ends the lock before the library call, so the library is not entered
        // with m_playLock held. The other slots that move the position do the same.
        QMutexLocker lock(&m_playLock);
        m_position = 0;
    }
    if (m_library)
        m_library->PlayRecording(true);
}

void ZbViewer::SlotBtnPlayStepBack()
{
    {
        QMutexLocker lock(&m_playLock);
        // Moves the window's own clock back 30 seconds, stopping at the start: 100 becomes 70, and
        // 20 becomes 0.
        m_position = qMax<qint64>(0, m_position - 30);
    }
    if (m_library)
        m_library->StepPlayback(false);
}

// Toggles between paused and playing, so the one button serves for pause and resume. The tooltip
// names what the next click will do.
void ZbViewer::SlotBtnPlayStart()
{
    // Restarting the tick count makes the next SlotPlayTimer call treat the new state as just
    // entered and refresh its label or icon.
    m_ticks = 0;
    m_paused = !m_paused;
    QPushButton *button = m_btnPlay[BtnPlay];
    if (m_paused) {
        SetToolTipAndName(button, tr("Resume Play"));
        button->setIcon(QIcon(QStringLiteral(":/Images/Resources/media_play_green.png")));
    } else {
        SetToolTipAndName(button, tr("Pause Play"));
        button->setIcon(QIcon(QStringLiteral(":/Images/Resources/media_pause.png")));
    }
    if (m_library)
        m_library->PausePlayback(m_paused);
}

// Ends the session through HangUp; the clock and the pause state are left as they are.
void ZbViewer::SlotBtnPlayStop()
{
    if (m_library)
        m_library->HangUp();
}

void ZbViewer::SlotBtnPlayStepForward()
{
    {
        QMutexLocker lock(&m_playLock);
        m_position += 30;
        // The clock never stands past the recording's length, and an unknown length counts as 0:
        // the recorder reports no position, so the window cannot tell where the step lands.
        if (m_position >= m_duration)
            m_position = m_duration;
    }
    if (m_library)
        m_library->StepPlayback(true);
}

void ZbViewer::SlotBtnPlayGotoEnd()
{
    SlotBtnPlayStepForward();
}

void ZbViewer::SlotBtnPlayFastForward()
{
    m_fast = !m_fast;
    if (m_library)
        m_library->PlayFast(m_fast);
}

void ZbViewer::SlotBtnPlayFastBack()
{
}

// While m_sliderHeld is set, SlotPlayTimer keeps counting but leaves the handle alone, so it does
// not pull it away from the user.
void ZbViewer::SlotSliderPlayPressed()
{
    QMutexLocker lock(&m_playLock);
    m_sliderHeld = true;
}

// Only previews the target time in a tooltip beside the handle. The clock and the recorder stay
// put until the slider is released.
void ZbViewer::SlotSliderPlayMoved(int iPosition)
{
    QString text;
    {
        QMutexLocker lock(&m_playLock);
        text = QStringLiteral("[%1 - %2]").arg(FormatPlayTime(iPosition), FormatPlayTime(static_cast<int>(m_duration)));
    }
    m_sliderPlay->setToolTip(text);
    const int range = m_sliderPlay->maximum() - m_sliderPlay->minimum();
    // Estimates the handle's x from its share of the range: a slider at x 200, 400 wide, at 25 of
    // 100 gives 300. The product is taken in 64 bits because long recordings could overflow int.
    // An empty range uses the left edge and avoids dividing by zero.
    const int handle = range > 0
        ? static_cast<int>(m_sliderPlay->x()
                           + static_cast<qint64>(m_sliderPlay->width()) * (m_sliderPlay->sliderPosition() - m_sliderPlay->minimum()) / range)
        : m_sliderPlay->x();
    const QPoint point(handle - 40, m_sliderPlay->y() - 15);
    QToolTip::showText(mapToGlobal(point), text);
}

void ZbViewer::SlotSliderPlayReleased()
{
    int value = 0;
    {
        QMutexLocker lock(&m_playLock);
        m_sliderHeld = false;
        value = m_sliderPlay->value();
        // Setting the clock to the released value also lets SlotSliderPlayAction recognise the
        // action Qt triggers after a drag and skip a second jump.
        m_position = value;
    }
    m_sliderPlay->setToolTip(tr("Playback Position"));
    if (m_library)
        m_library->JumpTo(value);
}

// Handles moves made without a drag, such as keys or clicks in the groove. It reads
// sliderPosition() because Qt emits actionTriggered before value() is updated.
void ZbViewer::SlotSliderPlayAction(int iAction)
{
    if (iAction == QAbstractSlider::SliderNoAction)
        return;
    const int sliderPosition = m_sliderPlay->sliderPosition();
    {
        QMutexLocker lock(&m_playLock);
        // The clock already stands there, as after a drag that SlotSliderPlayReleased has handled,
        // so no jump is sent.
        if (sliderPosition == m_position)
            return;
        m_sliderHeld = false;
        m_position = sliderPosition;
    }
    m_sliderPlay->setToolTip(tr("Playback Position"));
    if (m_library)
        m_library->JumpTo(sliderPosition);
}

// One tick of the playback clock: the position advances by one second per call while playing and
// stands still while paused. m_ticks counts calls since the last pause or resume.
void ZbViewer::SlotPlayTimer()
{
    QPushButton *button = m_btnPlay[BtnPlay];
    if (m_paused) {
        if (m_ticks == 0) {
            QString text;
            {
                QMutexLocker lock(&m_playLock);
                text = tr("Paused") + QStringLiteral(" [%1 - %2]").arg(FormatPlayTime(static_cast<int>(m_position)),
                                                                     FormatPlayTime(static_cast<int>(m_duration)));
            }
            SetPlaybackLabel(text);
        }
        // Alternating the icon on odd and even ticks makes the button blink while paused.
        button->setIcon(QIcon(m_ticks % 2 ? QStringLiteral(":/Images/Resources/media_play_green.png")
                                          : QStringLiteral(":/Images/Resources/media_play.png")));
    } else {
        if (m_ticks == 0)
            button->setIcon(QIcon(QStringLiteral(":/Images/Resources/media_pause.png")));
        QString text;
        {
            QMutexLocker lock(&m_playLock);
            m_position += 1;
            if (m_duration > 0) {
                if (m_position > m_duration)
                    m_position = m_duration;
                text = QStringLiteral("[%1 - %2]").arg(FormatPlayTime(static_cast<int>(m_position)),
                                                      FormatPlayTime(static_cast<int>(m_duration)));
            } else {
                // With no known duration the slider's range grows by half whenever the clock
                // passes it. From Qt's default maximum of 99, position 100 raises it to 150, and
                // position 151 then raises it to 226. This must come before setValue, which would
                // otherwise clamp to the old maximum.
                if (m_position > m_sliderPlay->maximum())
                    m_sliderPlay->setMaximum(static_cast<int>(m_position * 3 / 2));
                text = QStringLiteral("[%1]").arg(FormatPlayTime(static_cast<int>(m_position)));
            }
            // setValue triggers no slider action, so moving the handle here does not come back as
            // a jump.
            if (!m_sliderHeld)
                m_sliderPlay->setValue(static_cast<int>(m_position));
        }
        SetPlaybackLabel(text);
    }
    ++m_ticks;
}

} // namespace ZB
