// The recorder dialog's playback half: choosing a recording, playing it alone or into the
// running session, and the player's clock, buttons and slider.

#include "sessions/recorddialog.h"

#include "api/orv.h"
#include "api/orvsetup.h"
#include "foundation/accessibility.h"
#include "foundation/dialogs.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "foundation/zblineedit.h"

#include <QCompleter>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QToolTip>

namespace {

// The settings key under which RecentList and AddToRecentList share one list of dialled keys.
const QString kRecentKey = QStringLiteral("dialogRecordRecentDialList");
// The wait lets the calling slot return to the event loop before a start goes on. SlotJoinSession
// passes through it twice: once to reach SlotBtnPlayStart and once more to reach SlotPlayGo.
constexpr int kStartDelayMs = 10;
// The player's step buttons move its clock by this much; the player itself jumps by the same.
constexpr qint64 kStepSeconds = 30;

} // namespace

QStringList DialogRecord::RecentList()
{
    return SettingsGetRecentList(kRecentKey);
}

int DialogRecord::AddToRecentList(const QString& key)
{
    return SettingsAddToRecentList(kRecentKey, key);
}

// The completer takes the recent list as it stands at the first call; later calls keep the
// completer they find.
void DialogRecord::BuildCompleter()
{
    if (m_completer)
        return;
    m_completer = new QCompleter(RecentList(), m_editName);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    m_editName->setCompleter(m_completer);
}

void DialogRecord::ShowCompleter(int mode)
{
    if (!m_completer)
        return;
    m_completer->setCompletionMode(QCompleter::CompletionMode(mode));
    m_completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    // The prefix is set by hand because complete() is called from a button here, not by typing in
    // the field. The arrow lists all entries, so it clears the prefix; the filter mode offers only
    // what matches the typed text.
    if (mode == QCompleter::UnfilteredPopupCompletion)
        m_completer->setCompletionPrefix(QString());
    else
        m_completer->setCompletionPrefix(m_editName->text());
    m_completer->complete();
}

void DialogRecord::SlotDownArrow()
{
    ShowCompleter(QCompleter::UnfilteredPopupCompletion);
}

void DialogRecord::SlotFilterAutoCompletion()
{
    ShowCompleter(QCompleter::PopupCompletion);
}

qint64 DialogRecord::PlaybackPosition()
{
    QMutexLocker lock(&m_playerLock);
    return m_position;
}

qint64 DialogRecord::PlaybackDuration()
{
    QMutexLocker lock(&m_playerLock);
    return m_duration;
}

// Refuses while a playback is under way. When connected, only a record with mp set is taken; for
// others the field is emptied and m_selected keeps its earlier record, which SlotPlayGo uses only
// if its key equals the code in the field.
HRESULT DialogRecord::SlotSelectSession(CRecordedSession rSession)
{
    if (m_playbackSession)
        return recordings::kFailed;
    if (!m_connected || rSession.mp) {
        m_selected = rSession;
        m_editName->setText(rSession.key);
        return recordings::kDone;
    }
    m_editName->clear();
    return recordings::kNothingDone;
}

HRESULT DialogRecord::SlotJoinSession(CRecordedSession rSession)
{
    const HRESULT result = SlotSelectSession(rSession);
    // kNothingDone is 1 and passes this test too, so a start is also scheduled after
    // SlotSelectSession has emptied the field.
    if (result >= 0) {
        SlotPlayStartConfirmed(false, false);
        QTimer::singleShot(kStartDelayMs, this, &DialogRecord::SlotBtnPlayStart);
    }
    return result;
}

// One button starts, pauses and resumes. SlotPlayGo sets m_playbackSession before playing is
// confirmed, so a second click in that gap goes to SlotBtnPlayPause, which ignores it while
// m_playing is still false.
void DialogRecord::SlotBtnPlayStart()
{
    if (m_playbackSession) {
        SlotBtnPlayPause();
        return;
    }
    SlotPlayStartConfirmed(false, false);
    QTimer::singleShot(kStartDelayMs, this, &DialogRecord::SlotPlayGo);
}

void DialogRecord::SlotPlayGo()
{
    // Only the 8-digit key is dialled and remembered, never the text typed around it.
    const QString code = recordings::MatchRecordingKey(m_editName->text());
    // A stand-by range until a duration is known; SlotPlayTimer widens it when the clock runs past
    // the end.
    m_slider->setRange(0, 100);
    m_slider->setValue(0);
    if (InCall() && IsRecordingSession()) {
        SlotBtnPlayPause();
        return;
    }
    if (code.isEmpty()) {
        SlotPlayStartConfirmed(false, false);
        ShowErrorDialog(tr("Please select or enter Recording to play first"), this, true);
        return;
    }
    bool voice = OrvSetup::IsVoipAvailable();
    bool data = true;
    // The record describes the code only if the keys agree. A key typed by hand has no record, so
    // voice depends on this machine alone, data is requested, and the duration stays 0, which
    // SlotPlayTimer takes as unknown.
    if (code == m_selected.key) {
        if (InCall() && !m_selected.mp) {
            ShowErrorDialog(tr("You may not play this recording while already in a session."), this, true);
            return;
        }
        voice = voice && m_selected.hv;
        data = m_selected.hd;
        QMutexLocker lock(&m_playerLock);
        // One slider unit is one second: a duration of 600 gives a slider from 0 to 600. A
        // negative duration becomes 0, the mark for unknown.
        m_duration = qMax<qint64>(recordings::ShownDuration(m_selected.duration), 0);
        m_position = 0;
        m_slider->setMaximum(int(m_duration));
        m_slider->setValue(0);
    } else {
        QMutexLocker lock(&m_playerLock);
        m_duration = 0;
        m_position = 0;
    }
    AddToRecentList(code);
    if (InCall()) {
        // The state is set before the request because the failure path below clears it again.
        // m_playKey lets the error text name the recording when the reply carries no key.
        m_playbackSession = true;
        m_paused = false;
        m_intoSession = true;
        m_playKey = code;
        const HRESULT result = Sent(eRequestPlay, m_orv ? m_orv->PlayRecordingIntoSession(m_session->AccessCode(), code,
                                                                                          this)
                                                        : recordings::kFailed);
        // A request that fails at once gets no reply to wait for, so the reply slot is called
        // directly and both kinds of failure share one cleanup and one message.
        if (result < 0)
            SlotOrvPlayRecordingIntoSession(false, m_session->AccessCode(), code);
        return;
    }
    if (m_session)
        m_session->SetSessionNumber(code);
    // Outside a session the key is dialled like a session number, so the call itself is the
    // playback and SlotBtnPlayStop ends it by hanging up.
    m_playbackSession = true;
    m_paused = false;
    m_intoSession = false;
    if (m_session)
        m_session->DialNumber(code, voice, data, true);
}

// Success only changes the status text; the buttons and the clock wait for
// SlotPlayStartConfirmed(true). Also called by SlotPlayGo when the request could not be sent.
void DialogRecord::SlotOrvPlayRecordingIntoSession(bool bSuccess, QString strAccessCode, QString strRecordingKey)
{
    ClearPending(eRequestPlay);
    if (bSuccess && !strRecordingKey.isEmpty()) {
        SetPlayStatus(tr("Playback of %1 into %2 starting...").arg(strRecordingKey, strAccessCode));
        return;
    }
    SlotPlayStartConfirmed(false, false);
    // SlotPlayStartConfirmed leaves the flags alone when nothing was playing yet.
    m_playbackSession = false;
    m_intoSession = false;
    // Empty reply fields are filled from the key last requested and from the current session, so
    // the message still names both where they are known.
    const QString key = strRecordingKey.isEmpty() ? m_playKey : strRecordingKey;
    const QString session = strAccessCode.isEmpty() && m_session ? m_session->AccessCode() : strAccessCode;
    const QString text = tr("Could not start Playing %1 into Session %2").arg(key, session);
    SetPlayStatus(text);
    OpenNetworkBox(QStringLiteral("playback-start"), QMessageBox::Critical, text, this);
}

void DialogRecord::SlotOrvPlayStarted(bool bSuccess, QString strRecordingKey)
{
    ClearPending(eRequestPlay);
    if (bSuccess && !strRecordingKey.isEmpty()) {
        SetPlayStatus(tr("Playback of %1 starting...").arg(strRecordingKey));
        return;
    }
    SlotPlayStartConfirmed(false, false);
    const QString text = tr("Could not start Playing %1").arg(strRecordingKey);
    SetPlayStatus(text);
    // The key is the service's text: the box shows it as it is.
    OpenNetworkBox(QStringLiteral("playback-start"), QMessageBox::Critical, text, this);
}

// Only announces the stop: flags, buttons and timer are left to SlotPlayStartConfirmed.
void DialogRecord::SlotOrvPlayStopped(bool, QString strRecordingKey)
{
    ClearPending(eRequestPlay);
    SetPlayStatus(tr("Playback of %1 stopping...").arg(strRecordingKey));
}

HRESULT DialogRecord::SlotPlayStartConfirmed(bool bConfirmed)
{
    return SlotPlayStartConfirmed(bConfirmed, false);
}

// The one place that switches the player's buttons between playing and not playing. An unchanged
// state returns early and touches nothing; bStartup skips that test so that the buttons get their
// first state although m_playing is already false.
HRESULT DialogRecord::SlotPlayStartConfirmed(bool bConfirmed, bool bStartup)
{
    if (!bStartup && m_playing == bConfirmed)
        return recordings::kNothingDone;
    HRESULT result = recordings::kNothingDone;
    if (!InCall()) {
        // Without a call nothing can be playing, whatever bConfirmed says. The timer is not
        // stopped here: at its next tick SlotPlayTimer sees m_playing false, writes the final
        // status and stops itself.
        m_playbackSession = m_playing = m_intoSession = false;
    } else {
        m_playing = bConfirmed;
        if (bConfirmed) {
            if (m_intoSession && m_session)
                m_session->PlayChat(false);
            result = m_session ? m_session->RequestDuration() : recordings::kFailed;
            // In this case the result returned is that of PlayRecording and replaces the one from
            // RequestDuration.
            if (m_sessionCopy.requestedPin.size() == 8 && m_session)
                result = m_session->PlayRecording(true);
            // Tick 0 makes the first SlotPlayTimer call set the pause icon.
            m_playTicks = 0;
            m_playTimer.start();
            SetPlayStatus(tr("Playing"));
        } else {
            m_playbackSession = false;
            m_intoSession = false;
            SetPlayStatus(tr("Not Playing"));
            m_playTimer.stop();
        }
    }
    m_btnPlayStepBack->setEnabled(m_playing);
    m_btnPlayFastBack->setEnabled(m_playing);
    if (m_playing) {
        SetToolTipAndName(m_btnPlayStart, tr("Pause Play"));
        SetPlayIcon(QStringLiteral("media_pause.png"));
    } else {
        SetToolTipAndName(m_btnPlayStart, tr("Start Play"));
        SetPlayIcon(QStringLiteral("media_play.png"));
    }
    // Stays enabled in both states, since the same button starts and pauses; the others make sense
    // only while playing.
    m_btnPlayStart->setEnabled(true);
    for (QPushButton* button :
         {m_btnPlayStop, m_btnPlayFastForward, m_btnPlayStepForward, m_btnPlayGotoBegin, m_btnPlayGotoEnd})
        button->setEnabled(m_playing);
    return result;
}

int DialogRecord::SetPlaybackDuration(qint64 llDuration)
{
    // An unknown duration must not overwrite a known one, so zero and negative values are dropped.
    if (llDuration <= 0)
        return 0;
    QMutexLocker lock(&m_playerLock);
    // The slider and the status count in int: a longer duration is shown as the longest they hold.
    m_duration = recordings::ShownDuration(llDuration);
    m_slider->setMaximum(int(m_duration));
    return 0;
}

// Takes no lock itself: the callers here hold m_playerLock, because they often compute the new
// position from the old one.
int DialogRecord::SetPlayPosition(qint64 position)
{
    if (m_position == position)
        return recordings::kNothingDone;
    m_position = position;
    return recordings::kDone;
}

// Keeps the player's clock by counting: each tick while playing adds one to m_position, and a
// paused tick adds nothing. Texts are built under m_playerLock but shown after it is released.
void DialogRecord::SlotPlayTimer()
{
    if (!m_playing) {
        m_playTimer.stop();
        QString text;
        {
            QMutexLocker lock(&m_playerLock);
            text = m_duration ? tr("Playback Stopped")
                              : tr("Stopped") + QStringLiteral(": ") + FormatDuration(int(m_position))
                                    + QStringLiteral(" - ") + FormatDuration(0);
        }
        SetPlayStatus(text);
        return;
    }
    if (m_paused) {
        // The paused text is written once, at tick 0, since the clock stands still. Later ticks
        // only blink the icon: even ticks show the plain one, odd ticks the green one.
        if (m_playTicks == 0) {
            QString text;
            {
                QMutexLocker lock(&m_playerLock);
                text = tr("Paused") + QStringLiteral(": ") + FormatDuration(int(m_position)) + QStringLiteral(" - ")
                       + FormatDuration(int(m_duration));
            }
            SetPlayStatus(text);
        }
        SetPlayIcon(m_playTicks % 2 ? QStringLiteral("media_play_green.png") : QStringLiteral("media_play.png"));
    } else {
        if (m_playTicks == 0)
            SetPlayIcon(QStringLiteral("media_pause.png"));
        QString text;
        {
            QMutexLocker lock(&m_playerLock);
            SetPlayPosition(m_position + 1);
            if (m_duration) {
                text = tr("Playing") + QStringLiteral(": ") + FormatDuration(int(m_position)) + QStringLiteral(" - ")
                       + FormatDuration(int(m_duration));
            } else {
                // With no known duration the slider grows by half the position. From a maximum of
                // 100, position 101 sets it to 151, and position 152 then sets it to 228.
                if (m_position > m_slider->maximum())
                    m_slider->setMaximum(int(recordings::ShownDuration(m_position + m_position / 2)));
                text = tr("Playing") + QStringLiteral(": ") + FormatDuration(int(m_position));
            }
            // While the user holds the handle the clock runs on, but the handle is not pulled
            // away.
            if (!m_sliderHeld)
                m_slider->setValue(int(m_position));
        }
        SetPlayStatus(text);
    }
    ++m_playTicks;
}

// Toggles only a confirmed playback; a paused one is resumed whatever the other flags say.
// Resetting m_playTicks makes the next tick refresh the icon, and the text if paused.
void DialogRecord::SlotBtnPlayPause()
{
    if (m_paused) {
        m_paused = false;
        m_playTicks = 0;
        SetToolTipAndName(m_btnPlayStart, tr("Pause Play"));
        SetPlayIcon(QStringLiteral("media_pause.png"));
    } else if (m_playbackSession && m_playing) {
        m_paused = true;
        m_playTicks = 0;
        SetToolTipAndName(m_btnPlayStart, tr("Resume Play"));
        SetPlayIcon(QStringLiteral("media_play_green.png"));
    } else {
        return;
    }
    if (m_session)
        m_session->PausePlayback(m_paused);
}

void DialogRecord::SlotBtnPlayStop()
{
    if (!m_session)
        return;
    // In a running session only the recording ends and the session goes on; a recording played
    // alone ends with its call.
    if (m_intoSession)
        m_session->PlayRecording(false);
    else
        m_session->HangUpSession();
}

// The clock is moved here at once, without waiting for the player, and the lock is released before
// the session is called. The step buttons work the same way.
void DialogRecord::SlotBtnPlayGotoBegin()
{
    {
        QMutexLocker lock(&m_playerLock);
        SetPlayPosition(0);
    }
    if (m_session)
        m_session->PlayRecording(true);
}

void DialogRecord::SlotBtnPlayStepBack()
{
    {
        QMutexLocker lock(&m_playerLock);
        SetPlayPosition(m_position - kStepSeconds);
    }
    if (m_session)
        m_session->StepPlayback(false);
}

void DialogRecord::SlotBtnPlayStepForward()
{
    {
        QMutexLocker lock(&m_playerLock);
        // The session is told only the direction, so the clock adds the matching step itself: 45
        // becomes 75.
        SetPlayPosition(m_position + kStepSeconds);
    }
    if (m_session)
        m_session->StepPlayback(true);
}

void DialogRecord::SlotBtnPlayGotoEnd()
{
    SlotBtnPlayStepForward();
}

void DialogRecord::SlotBtnPlayFastForward()
{
    m_fast = !m_fast;
    if (m_session)
        m_session->PlayFast(m_fast);
}

void DialogRecord::SlotBtnPlayFastBack()
{
}

// Stops the timer from moving the handle until SlotSliderPlayReleased or SlotSliderPlayAction
// clears the flag.
void DialogRecord::SlotSliderPlayPressed()
{
    QMutexLocker lock(&m_playerLock);
    m_sliderHeld = true;
}

// Only shows the time under the handle; the jump is made by SlotSliderPlayReleased or
// SlotSliderPlayAction.
void DialogRecord::SlotSliderPlayMoved(int iPosition)
{
    qint64 duration = 0;
    {
        QMutexLocker lock(&m_playerLock);
        duration = m_duration;
    }
    const QString tip = tr("Playing") + QStringLiteral(": ") + FormatDuration(iPosition) + QStringLiteral(" - ")
                        + FormatDuration(int(duration));
    m_slider->setToolTip(tip);
    QToolTip::showText(m_slider->mapToGlobal(QPoint(0, 0)), tip, m_slider);
}

void DialogRecord::SlotSliderPlayReleased()
{
    const int value = m_slider->value();
    {
        QMutexLocker lock(&m_playerLock);
        m_sliderHeld = false;
        // The clock must take the new value along with the flag: otherwise the next tick would put
        // the handle back to the old time.
        SetPlayPosition(value);
    }
    SetToolTipAndName(m_slider, tr("Playback Position"));
    if (m_session)
        m_session->JumpTo(value);
}

// Handles slider moves reported as actions, such as arrow keys or a click beside the handle.
void DialogRecord::SlotSliderPlayAction(int iAction)
{
    if (iAction == QAbstractSlider::SliderNoAction)
        return;
    // Qt reports an action after moving sliderPosition() but before value() follows, so value()
    // could still be the old time here.
    const int position = m_slider->sliderPosition();
    bool moved = false;
    {
        QMutexLocker lock(&m_playerLock);
        // An action that leaves the handle at the clock's time needs no jump.
        if (position != m_position) {
            m_sliderHeld = false;
            SetPlayPosition(position);
            moved = true;
        }
    }
    if (!moved)
        return;
    SetToolTipAndName(m_slider, tr("Playback Position"));
    if (m_session)
        m_session->JumpTo(position);
}
