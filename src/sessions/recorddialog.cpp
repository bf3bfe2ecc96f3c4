// The recorder dialog: its frame, the recording half and the list of recordings. Playback is in
// recorderplayback.cpp.

#include "sessions/recorddialog.h"

#include "api/orv.h"
#include "foundation/accessibility.h"
#include "foundation/dialogs.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "foundation/zbelided.h"
#include "foundation/zblineedit.h"
#include "session/zblistmodel.h"
#include "sessions/recordedtableview.h"
#include "sessions/recordinginfo.h"
#include "foundation/themeicons.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// How many characters of a recording's or a playback's state the dialog makes room for.
constexpr int kStatusCharacters = 40;

// RestoreGeometry() and SaveGeometryAndHide() share this key; changing it makes the dialog forget
// placements saved so far.
const QString kGeometryKey = QStringLiteral("mem_geometry_record");
constexpr int kRefreshDelayMs = 10;
constexpr int kShrinkDelayMs = 100;

// Takes a bare file name with its extension and puts the resource folder in front, so callers must
// not pass a path.
QIcon ResourceIcon(const QString& file)
{
    return ThemeIcon(QStringLiteral(":/Images/Resources/") + file);
}

// The form's texts are translated in the form's own context; what the code sets later, in the
// dialog's (tr()).
struct DialogRecordClass
{
    Q_DECLARE_TR_FUNCTIONS(DialogRecordClass)
};

} // namespace

// The order matters: the info dialog and the form must exist before RetranslateUi() writes texts
// into them, and the form before its widgets are connected. The state calls come last because they
// set buttons, labels and timers. Without an Orv no account is read and no replies are connected;
// requests then fail with kFailed.
DialogRecord::DialogRecord(QWidget* parent, Orv* orv, IRecorderSession* session)
    : QDialog(parent)
    , m_orv(orv)
    , m_session(session)
{
    m_info = new DialogRecordInfo(this);
    if (m_orv)
        m_account = m_orv->GetAccount();
    // Created without a parent, so the destructor deletes it.
    m_model = new ZbListModel(1, Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    BuildForm();
    RetranslateUi();

    // Queued connections run the slots from this dialog's event loop, never inside the code that
    // emits the signal. There is no connection here for the start and stop replies: those two
    // requests are sent with the dialog itself as an argument.
    if (m_orv) {
        connect(m_orv, &Orv::SignalOrvAccountInfo, this, &DialogRecord::SlotOrvAccountInfo, Qt::QueuedConnection);
        connect(m_orv, &Orv::SignalOrvGetRecordings, this, &DialogRecord::SlotOrvGetRecordings, Qt::QueuedConnection);
        connect(m_orv, &Orv::SignalOrvUpdateRecording, this, &DialogRecord::SlotOrvUpdateRecording,
                Qt::QueuedConnection);
        connect(m_orv, &Orv::SignalOrvUpdateRecordingDurations, this, &DialogRecord::SlotOrvUpdateRecordingDurations,
                Qt::QueuedConnection);
        connect(m_orv, &Orv::SignalOrvDeleteRecording, this, &DialogRecord::SlotOrvDeleteRecording,
                Qt::QueuedConnection);
    }
    connect(m_editName, &ZbLineEdit::SignalDownArrow, this, &DialogRecord::SlotDownArrow, Qt::QueuedConnection);
    connect(m_editName, &ZbLineEdit::SignalFilterAutoCompletion, this, &DialogRecord::SlotFilterAutoCompletion,
            Qt::QueuedConnection);
    // The button is checkable, so the slot receives the state after the click: true asks for a
    // start, false for a stop.
    connect(m_btnRecordStart, &QPushButton::clicked, this, &DialogRecord::SlotBtnRecordStart, Qt::QueuedConnection);
    // The member pointer type fits only slots that return void and take nothing.
    // SlotManageMyLibrary() returns an HRESULT, so its entry is null, is skipped by the loop and
    // is connected through a lambda below.
    const std::pair<QPushButton*, void (DialogRecord::*)()> clicks[] = {
        {m_btnManage, nullptr},
        {m_btnMore, &DialogRecord::SlotMore},
        {m_btnRefresh, &DialogRecord::SlotRefresh},
        {m_btnPlayStart, &DialogRecord::SlotBtnPlayStart},
        {m_btnPlayStop, &DialogRecord::SlotBtnPlayStop},
        {m_btnPlayStepForward, &DialogRecord::SlotBtnPlayStepForward},
        {m_btnPlayStepBack, &DialogRecord::SlotBtnPlayStepBack},
        {m_btnPlayGotoBegin, &DialogRecord::SlotBtnPlayGotoBegin},
    };
    for (const auto& [button, slot] : clicks) {
        if (slot)
            connect(button, &QPushButton::clicked, this, slot, Qt::QueuedConnection);
    }
    connect(m_btnManage, &QPushButton::clicked, this, [this] { SlotManageMyLibrary(); }, Qt::QueuedConnection);
    connect(m_slider, &QSlider::sliderMoved, this, &DialogRecord::SlotSliderPlayMoved, Qt::QueuedConnection);
    connect(m_slider, &QSlider::sliderPressed, this, &DialogRecord::SlotSliderPlayPressed, Qt::QueuedConnection);
    connect(m_slider, &QSlider::sliderReleased, this, &DialogRecord::SlotSliderPlayReleased, Qt::QueuedConnection);
    connect(m_slider, &QSlider::actionTriggered, this, &DialogRecord::SlotSliderPlayAction, Qt::QueuedConnection);

    m_btnPlayFastForward->hide();
    m_btnPlayFastBack->hide();
    m_btnPlayGotoEnd->hide();
    for (QPushButton* button : {m_btnRecordStart, m_btnMore, m_btnRefresh, m_btnManage, m_btnPlayStepBack,
                                m_btnPlayFastBack, m_btnPlayStart, m_btnPlayStop, m_btnPlayStepForward,
                                m_btnPlayFastForward, m_btnPlayGotoBegin, m_btnPlayGotoEnd})
        button->setMinimumSize(50, 34);
    // Without tracking, a drag changes the slider's value only on release; sliderMoved still
    // reports each position on the way.
    m_slider->setTracking(false);

    connect(&m_playTimer, &QTimer::timeout, this, &DialogRecord::SlotPlayTimer);
    connect(&m_recordTimer, &QTimer::timeout, this, &DialogRecord::SlotRecordTimer);
    // SlotRecordTimer() adds one second per tick, so the record timer's interval must stay at 1000
    // ms for the shown duration to be right.
    m_playTimer.setInterval(1000);
    m_recordTimer.setInterval(1000);

    // SlotMore() puts these sizes back when it shows the list again.
    m_tableMin = m_table->minimumSize();
    m_tableMax = m_table->maximumSize();
    m_tableSize = m_table->size();
    m_table->SetSessionList(this);
    m_table->SetModel(m_model, true);
    connect(m_table, &RecordedTableView::SignalSelectSession, this, &DialogRecord::SlotSelectSession);
    connect(m_table, qOverload<CRecordedSession>(&RecordedTableView::SignalJoinSession), this,
            &DialogRecord::SlotJoinSession);
    connect(m_table, &RecordedTableView::SignalEditSession, this, &DialogRecord::SlotEditSession);
    connect(m_table, &RecordedTableView::SignalRemoveSession, this, &DialogRecord::SlotRemoveSession);

    // The state is already "not recording", so without the startup flag this call would return
    // early and leave the button and the status text unset.
    SlotRecordStartConfirmed(false, true);
    SlotPlayStartConfirmed(false, true);
    UpdateRecordButtonEnabled();
    m_btnRecordStart->setVisible(m_account.host);
    m_btnManage->setVisible(m_account.host);
    // The dialog can be built while a call is already up; the matching slot is then called by hand
    // to take over the state of that call.
    if (InCall()) {
        if (!m_recording)
            SlotTLConnected(QString(), false);
    } else {
        SlotTLDisconnected();
    }
    m_table->Clear();
}

// The table is a child widget and is destroyed only after this body has run, so it must let go of
// the model before the model is deleted. The completer may still be null, if the dialog was never
// shown, and deleting null does nothing.
DialogRecord::~DialogRecord()
{
    m_playTimer.stop();
    m_recordTimer.stop();
    delete m_completer;
    m_table->setModel(nullptr);
    delete m_model;
}

// Creates and lays out the widgets without any texts, which RetranslateUi() sets. The row shows
// the buttons in the order they are created here.
void DialogRecord::BuildForm()
{
    setObjectName(QStringLiteral("DialogRecordClass"));
    resize(624, 212);
    setWindowIcon(ResourceIcon(QStringLiteral("zorbeth-new-logo.png")));
    auto* outer = new QVBoxLayout(this);
    m_editName = new ZbLineEdit(this);
    m_editName->setObjectName(QStringLiteral("editName"));
    m_editName->setFixedHeight(20);
    outer->addWidget(m_editName);
    auto* row = new QHBoxLayout;
    auto button = [&](const char* name, const char* icon) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        // A push button in a QDialog is auto-default unless told otherwise, and Enter in the name
        // field would then click one of them.
        b->setAutoDefault(false);
        b->setIcon(ResourceIcon(QLatin1String(icon)));
        row->addWidget(b);
        return b;
    };
    m_btnPlayGotoBegin = button("btnPlayGotoBegin", "media_beginning.png");
    m_btnPlayStepBack = button("btnPlayStepBack", "media_step_back.png");
    m_btnPlayFastBack = button("btnPlayFastBack", "media_rewind.png");
    m_btnRecordStart = button("btnRecordStart", "media_record_red.png");
    // A click flips the checked state before the slot runs, so code that refuses or fails a
    // request has to set the state back itself.
    m_btnRecordStart->setCheckable(true);
    m_btnPlayStart = button("btnPlayStart", "media_play.png");
    m_btnPlayStop = button("btnPlayStop", "media_stop.png");
    m_btnPlayStop->setIconSize(QSize(16, 16));
    m_btnPlayFastForward = button("btnPlayFastForward", "media_fast_forward.png");
    m_btnPlayStepForward = button("btnPlayStepForward", "media_step_forward.png");
    m_btnPlayGotoEnd = button("btnPlayGotoEnd", "media_end.png");
    m_btnManage = button("btnManage", "movie_view.png");
    m_btnMore = button("btnMore", "navigate_down2.png");
    m_btnRefresh = button("btnRefresh", "refresh.png");
    outer->addLayout(row);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("sliderPlayback"));
    m_slider->setFixedHeight(16);
    outer->addWidget(m_slider);
    m_table = new RecordedTableView(this);
    m_table->setObjectName(QStringLiteral("tblRecorded"));
    m_table->setShowGrid(false);
    m_table->setBaseSize(161, 10);
    outer->addWidget(m_table);
    auto* status = new QHBoxLayout;
    // The states name recordings and sessions as their owners named them: elided where long.
    m_lblRecord = new ZbElidedLabel(Qt::ElideRight, kStatusCharacters, this);
    m_lblRecord->setObjectName(QStringLiteral("lblRecord"));
    m_lblPlay = new ZbElidedLabel(Qt::ElideRight, kStatusCharacters, this);
    m_lblPlay->setObjectName(QStringLiteral("lblPlay"));
    m_lblPlay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The labels show recording names from the service: never as markup.
    m_lblRecord->setTextFormat(Qt::PlainText);
    m_lblPlay->setTextFormat(Qt::PlainText);
    status->addWidget(m_lblRecord);
    status->addWidget(m_lblPlay);
    outer->addLayout(status);
}

// Can be called again to apply another language. The record button's text here is only a starting
// value: SlotRecordStartConfirmed() and StopRecording() replace it according to the state.
void DialogRecord::RetranslateUi()
{
    setWindowTitle(DialogRecordClass::tr("Recorder"));
    SetToolTipAndName(m_btnPlayGotoBegin, DialogRecordClass::tr("Goto Beginning"));
    SetToolTipAndName(m_btnPlayStepBack, DialogRecordClass::tr("Last Section"));
    SetToolTipAndName(m_btnPlayFastBack, DialogRecordClass::tr("Rewind"));
    SetToolTipAndName(m_btnRecordStart, DialogRecordClass::tr("Record"));
    SetToolTipAndName(m_btnPlayStart, DialogRecordClass::tr("Play"));
    SetToolTipAndName(m_btnPlayStop, DialogRecordClass::tr("Stop Playback"));
    SetToolTipAndName(m_btnPlayFastForward, DialogRecordClass::tr("Fast Forward"));
    SetToolTipAndName(m_btnPlayStepForward, DialogRecordClass::tr("Next Section"));
    SetToolTipAndName(m_btnPlayGotoEnd, DialogRecordClass::tr("Goto End"));
    SetToolTipAndName(m_btnManage, DialogRecordClass::tr("Manage Online"));
    SetToolTipAndName(m_btnMore, DialogRecordClass::tr("Show More"));
    SetToolTipAndName(m_btnRefresh, DialogRecordClass::tr("Refresh List"));
    SetToolTipAndName(m_slider, DialogRecordClass::tr("Playback Progress"));
    m_table->setToolTip(DialogRecordClass::tr("Recorded Sessions"));
    m_table->setAccessibleName(DialogRecordClass::tr("Recorded Sessions"));
    // The field has no label: it is read by what it holds, the name a recording gets or is found by.
    SetToolTipAndName(m_editName, DialogRecordClass::tr("Recording Name"));
    m_lblPlay->setToolTip(DialogRecordClass::tr("Recording and Playback Status"));
    m_info->RetranslateUi();
}

// False without a session object, so code that has passed this check may use m_session without
// testing it again, as StartRecording() does.
bool DialogRecord::InCall() const
{
    return m_session && m_session->InCall();
}

// True when the active session is itself a recording being played. Such a session can't be
// recorded, which is why MayRecord() and SlotRecordStartConfirmed() ask this.
bool DialogRecord::IsRecordingSession() const
{
    return m_session && m_session->ActiveSession().rec;
}

bool DialogRecord::IsPlaying() const
{
    return IsRecordingSession();
}

// Needs both an account with host rights and the moderator or host role in the session. It does
// not check that a call is up; callers combine it with InCall().
bool DialogRecord::MayRecord() const
{
    return !IsRecordingSession() && m_account.host && m_session
           && (m_session->IsModerator() || m_session->IsHost());
}

// A pending request of any kind blocks this, not just a start: while the list is loading,
// m_pending is 0x04 and the answer is false.
bool DialogRecord::CanStartRecording() const
{
    return InCall() && !m_recording && MayRecord() && !IsRequestPending();
}

bool DialogRecord::CanStopRecording() const
{
    return InCall() && m_recording && MayRecord() && !IsRequestPending();
}

// This only ever enables the button. Disabling is left to the slots that handle a state change, so
// a false condition here leaves the button as it was.
void DialogRecord::UpdateRecordButtonEnabled()
{
    if (InCall() && !IsRecordingSession() && m_account.host)
        m_btnRecordStart->setEnabled(true);
}

// The request is made while this call's argument is evaluated, so its outcome is already known
// here. Marks are separate bits: a start (0x01) followed by a list request (0x04) gives 0x05, and
// the start's reply leaves 0x04.
HRESULT DialogRecord::Sent(ERequest kind, HRESULT result)
{
    if (result >= 0)
        SetPending(kind);
    else
        ClearPending(kind);
    return result;
}

// The first call also builds the completer, restores the saved placement and queues the first
// loading of the list; later calls only bring the window up. A missing settings store is reported
// as kFailed on that first call, but the window is shown all the same.
int DialogRecord::ShowRecorder()
{
    int result = 0;
    if (!m_shownOnce) {
        m_shownOnce = true;
        BuildCompleter();
        result = SettingsObject() ? 0 : recordings::kFailed;
        m_tableSize = m_table->size();
        RestoreGeometry(true);
        // Taken after the restore, so that SlotMore() has the restored size to go back to.
        m_windowRect = geometry();
        QTimer::singleShot(kRefreshDelayMs, this, &DialogRecord::SlotRefresh);
    }
    UpdateRecordButtonEnabled();
    ShowAndActivate(nullptr);
    m_editName->setFocus();
    return result;
}

void DialogRecord::ShowAndActivate(QWidget* parent)
{
    ShowAndActivateWindow(this, parent);
}

// Unless forced, a visible dialog is left where the user has put it. With nothing stored, the size
// from BuildForm() stays.
void DialogRecord::RestoreGeometry(bool force)
{
    QSettings* store = SettingsObject();
    if (!store || (!force && isVisible()))
        return;
    const QByteArray geometry = store->value(kGeometryKey, QByteArray()).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

// The geometry is stored only while the dialog is visible. With force, a dialog that is not
// visible is hidden explicitly and the stored value is left alone.
void DialogRecord::SaveGeometryAndHide(bool force)
{
    if (isVisible()) {
        if (QSettings* store = SettingsObject())
            store->setValue(kGeometryKey, saveGeometry());
        hide();
    } else if (force) {
        hide();
    }
}

// Saving has to come before the base class call, which can hide the dialog; once hidden, its
// geometry would no longer be stored.
void DialogRecord::closeEvent(QCloseEvent* event)
{
    SaveGeometryAndHide(true);
    QDialog::closeEvent(event);
}

// Folds the list away or brings it back. The table's sizes and the window's rectangle are
// remembered before anything changes, because the branch that unfolds needs them. Refresh is
// disabled while the list is hidden.
void DialogRecord::SlotMore()
{
    if (m_listShown) {
        m_tableSize = m_table->size();
        m_tableMin = m_table->minimumSize();
        m_tableMax = m_table->maximumSize();
        m_windowRect = geometry();
        // The minimum is dropped so that the table no longer keeps the window from shrinking.
        m_table->setMinimumSize(0, 0);
        m_table->hide();
        m_btnRefresh->setEnabled(false);
        m_btnMore->setIcon(ResourceIcon(QStringLiteral("navigate_down2.png")));
        // The shrink waits so that the layout can first take in that the table is hidden; before
        // that, the minimum height could still include it.
        QTimer::singleShot(kShrinkDelayMs, this, &DialogRecord::SlotShrink);
    } else {
        m_table->setMaximumSize(m_tableMax);
        m_table->setMinimumSize(m_tableMin);
        m_table->resize(m_tableSize);
        resize(m_windowRect.width(), m_windowRect.height());
        m_table->show();
        m_btnRefresh->setEnabled(true);
        m_btnMore->setIcon(ResourceIcon(QStringLiteral("navigate_up2.png")));
    }
    m_listShown = !m_listShown;
}

void DialogRecord::SlotShrink()
{
    resize(width(), minimumSizeHint().height());
}

// Only asks the service to record. The recording state begins later, when
// SlotRecordStartConfirmed() reports it. The result is negative on failure, and the info dialog's
// own result, 1 for a cancel, when the user does not save it.
int DialogRecord::StartRecording(bool bAskInfo)
{
    if (m_recording)
        return recordings::kFailed;
    if (!InCall()) {
        ShowErrorDialog(tr("You must be connected to a call first to record it"), this, true);
        SlotRecordStartConfirmed(false, false);
        return recordings::kFailed;
    }
    m_sessionCopy = m_session->ActiveSession();
    if (!MayRecord()) {
        ShowErrorDialog(tr("You can not alter this recording"), this, true);
        return recordings::kFailed;
    }
    const QString accessCode = m_session->AccessCode();
    CRecordedSession record;
    // Both values go into one arg() call, which fills the places in a single pass: a title that
    // contains "%2" stays as it is. A title of Weekly with code 123 gives: Recording of "Weekly"
    // (123).
    record.name = tr("Recording of \"%1\" (%2)").arg(m_sessionCopy.title, accessCode);
    record.accessCode = accessCode;
    record.duration = 0;
    record.au = false;
    record.hd = record.hv = record.o = record.mp = true;
    // Stays true when no info is asked for, so such a start hides the dialog; otherwise the info
    // dialog decides.
    bool hide = true;
    if (bAskInfo) {
        const int asked = AskRecordingInfo(true, &hide, record);
        if (asked != 0) {
            // Cancelled: nothing starts, and the button shows it.
            m_btnRecordStart->setChecked(false);
            return asked;
        }
    }
    // Kept as a member because SlotRecordTimer() shows its name in the status for as long as the
    // recording runs.
    m_newRecording = record;
    if (hide)
        SaveGeometryAndHide(true);
    const HRESULT result = Sent(eRequestStart, m_orv ? m_orv->StartRecording(m_newRecording, this)
                                                     : recordings::kFailed);
    if (result >= 0) {
        // Set as soon as the request is out, since the confirmation may arrive before or after the
        // reply and needs to know who started the recording.
        m_startedHere = true;
    } else {
        m_btnRecordStart->setChecked(false);
        // Also reached when a call comes up and records by itself: one box at a time.
        OpenNetworkBox(QStringLiteral("recording-start"), QMessageBox::Critical, tr("Could not start Recording"), this);
    }
    return result;
}

void DialogRecord::SlotBtnRecordStart(bool bChecked)
{
    if (bChecked)
        StartRecording(true);
    else
        StopRecording();
}

void DialogRecord::SlotBtnRecordStop()
{
    StopRecording();
}

// Success counts only together with a key, because StopRecording() can't work without one. The
// clock is not started here; that waits for SlotRecordStartConfirmed(). The refresh lets the new
// recording appear in the list.
void DialogRecord::SlotOrvStartRecording(bool bSuccess, CRecordedSession rSession)
{
    ClearPending(eRequestStart);
    m_recordingKey = rSession.key;
    if (bSuccess && !m_recordingKey.isEmpty()) {
        QueueRefresh();
        return;
    }
    m_recordingKey.clear();
    m_startedHere = false;
    // Needed because the call below returns early when nothing is being recorded and would leave
    // the button pressed.
    if (!m_recording)
        m_btnRecordStart->setChecked(false);
    SlotRecordStartConfirmed(false, false);
    OpenNetworkBox(QStringLiteral("recording-start"), QMessageBox::Critical, tr("Could not start Recording"), this);
}

// The recording state stays on until the reply or the session reports the end; only the clock is
// halted once the request is out.
int DialogRecord::StopRecording()
{
    // Without the key of a recording started here the service could not tell which to stop.
    if (m_recordingKey.isEmpty()) {
        // The click has already flipped the button, so it is set back to match the real state.
        m_btnRecordStart->setChecked(m_recording);
        return recordings::kFailed;
    }
    CRecordedSession record;
    record.accessCode = m_session ? m_session->AccessCode() : QString();
    record.key = m_recordingKey;
    SetToolTipAndName(m_btnRecordStart, tr("Stopping Recording"));
    m_btnRecordStart->setEnabled(true);
    SetRecordStatus(tr("Stopping Recording"));
    const HRESULT result = Sent(eRequestStop, m_orv ? m_orv->StopRecording(record, this) : recordings::kFailed);
    if (result < 0) {
        ShowErrorDialog(tr("Could not stop Recording"), this, true);
        m_btnRecordStart->setChecked(m_recording);
        SetToolTipAndName(m_btnRecordStart, tr("Stop Recording"));
        return result;
    }
    // SlotOrvStopRecording() starts the timer again if the service reports a failure.
    m_recordTimer.stop();
    return result;
}

void DialogRecord::SlotOrvStopRecording(bool bSuccess, CRecordedSession)
{
    ClearPending(eRequestStop);
    if (!bSuccess) {
        // The service still records: the key stays for another try and the clock runs on.
        OpenNetworkBox(QStringLiteral("recording-stop"), QMessageBox::Critical, tr("Could not stop Recording"), this);
        if (m_recording) {
            m_btnRecordStart->setChecked(true);
            SetToolTipAndName(m_btnRecordStart, tr("Stop Recording"));
            // The counted seconds are not reset: a clock halted at 30 goes on with 31, without the
            // time spent waiting for the reply.
            m_recordTimer.start();
        }
        return;
    }
    // Cleared here because the call below does not get that far when the session has already ended
    // and m_recording is false.
    m_recordingKey.clear();
    SlotRecordStartConfirmed(false, false);
    QueueRefresh();
}

// For reports during the session: one that repeats the current state changes nothing.
HRESULT DialogRecord::SlotRecordStartConfirmed(bool bConfirmed)
{
    return SlotRecordStartConfirmed(bConfirmed, false);
}

// The place where the dialog enters and leaves the recording state; button, status text, timer and
// counters are set together here. With bStartup the display is set up even if the state is
// unchanged. Each path returns kNothingDone, so the result does not tell whether anything changed.
HRESULT DialogRecord::SlotRecordStartConfirmed(bool bConfirmed, bool bStartup)
{
    if (!bStartup && m_recording == bConfirmed)
        return recordings::kNothingDone;
    SetRecordIcon(QStringLiteral("media_record_red.png"));
    // Without a call, or while a recording is being played, bConfirmed is ignored and the state is
    // forced to idle.
    if (!InCall() || IsRecordingSession()) {
        m_btnRecordStart->setChecked(false);
        m_btnRecordStart->setEnabled(false);
        SetToolTipAndName(m_btnRecordStart, tr("Can Not Start Recording"));
        SetRecordStatus(InCall() ? tr("Can Not Record a Recording") : tr("Disconnected"));
        m_recordTimer.stop();
        m_recording = false;
        return recordings::kNothingDone;
    }
    m_recording = bConfirmed;
    if (bConfirmed) {
        m_btnRecordStart->setChecked(true);
        const bool mayStop = m_startedHere || m_account.host;
        m_btnRecordStart->setEnabled(mayStop);
        SetToolTipAndName(m_btnRecordStart, mayStop ? tr("Stop Recording") : tr("Can Not Stop Recording"));
        // Counting begins at zero on each confirmed pass, including the one SlotTLConnected()
        // makes for a recording already known.
        m_recordingSeconds = 0;
        m_recordTicks = 0;
        m_recordTimer.start();
    } else {
        m_startedHere = false;
        m_recordingKey.clear();
        m_btnRecordStart->setChecked(false);
        m_btnRecordStart->setEnabled(true);
        SetToolTipAndName(m_btnRecordStart, tr("Start Recording"));
        SetRecordStatus(tr("Not Recording"));
        m_recordTimer.stop();
    }
    return recordings::kNothingDone;
}

// Runs once a second while recording. For a recording started here it counts and shows the elapsed
// time; for any other, the start is unknown and a fixed text is set on the first tick. The icon
// follows the tick number before it is raised: tick 0 is red, 1 green, 2 red, which makes it
// blink.
void DialogRecord::SlotRecordTimer()
{
    if (!m_recording)
        return;
    if (m_startedHere) {
        ++m_recordingSeconds;
        SetRecordStatus(tr("Recording '%1': %2").arg(m_newRecording.name, FormatDuration(int(m_recordingSeconds))));
        if (m_recordTicks == 0)
            m_btnRecordStart->setEnabled(true);
    } else if (m_recordTicks == 0) {
        SetRecordStatus(tr("Recording In Progress"));
        m_btnRecordStart->setEnabled(false);
    }
    SetRecordIcon(m_recordTicks % 2 ? QStringLiteral("media_record_green.png") : QStringLiteral("media_record_red.png"));
    ++m_recordTicks;
}

// Joining a recording locks the name field on the requested PIN and rules out recording. In any
// other session m_recording is passed on unchanged, so a recording reported before this call is
// kept.
void DialogRecord::SlotTLConnected(QString, bool)
{
    m_connected = true;
    if (m_session)
        m_sessionCopy = m_session->ActiveSession();
    if (IsRecordingSession()) {
        m_paused = false;
        m_playbackSession = true;
        m_playing = false;
        m_editName->setText(m_sessionCopy.requestedPin);
        m_editName->setEnabled(false);
        m_btnRecordStart->setEnabled(false);
        SlotRecordStartConfirmed(false, true);
    } else {
        m_editName->setEnabled(true);
        if (m_account.host)
            m_btnRecordStart->setEnabled(true);
        SlotRecordStartConfirmed(m_recording, true);
    }
}

// The stop request must go out before the flags are reset, since it depends on m_startedHere.
// Clearing m_pending afterwards also drops the mark that request has just set.
void DialogRecord::SlotTLDisconnected()
{
    m_connected = false;
    m_editName->setEnabled(true);
    {
        // The lock is needed to read m_position. QMutex is not recursive, so nothing called inside
        // this block may take m_playerLock again.
        QMutexLocker lock(&m_playerLock);
        if (m_position < m_slider->maximum())
            m_slider->setValue(m_slider->maximum());
    }
    if (m_recording && m_startedHere)
        StopRecording();
    m_playbackSession = m_paused = m_fast = m_intoSession = false;
    m_pending = 0;
    m_startedHere = false;
    SetRecordIcon(QStringLiteral("media_record_red.png"));
    // Set directly, because SlotRecordStartConfirmed(false, false) returns before it touches the
    // button when nothing was being recorded.
    m_btnRecordStart->setChecked(false);
    m_btnRecordStart->setEnabled(false);
    SlotPlayStartConfirmed(false, false);
    SlotRecordStartConfirmed(false, false);
    // A stop reply after the session has ended finds the dialog idle already.
}

// Recording and managing are offered to host accounts only. When the account is no longer valid,
// its recordings are removed from the table as well.
void DialogRecord::SlotOrvAccountInfo(CAccountInfo rAccountInfo)
{
    m_account = rAccountInfo;
    UpdateRecordButtonEnabled();
    if (m_account.validated) {
        m_btnRecordStart->setVisible(m_account.host);
        m_btnManage->setVisible(m_account.host);
    } else {
        m_btnRecordStart->hide();
        m_btnManage->hide();
        m_table->Clear();
    }
}

// Calls are not merged: each one leads to a list request of its own.
void DialogRecord::QueueRefresh()
{
    QTimer::singleShot(kRefreshDelayMs, this, &DialogRecord::SlotRefresh);
}

// The rows go before the request is sent, so the list stays empty until a reply arrives, and also
// if sending fails.
void DialogRecord::SlotRefresh()
{
    m_table->Clear();
    Sent(eRequestList, m_orv ? m_orv->GetRecordings(nullptr) : recordings::kFailed);
}

void DialogRecord::SlotOrvGetRecordings(bool bSuccess, CRecordedSessionVector rSessions)
{
    ClearPending(eRequestList);
    m_table->Clear();
    if (bSuccess)
        m_table->SetSessions(rSessions);
}

// Loads the list again at once, whatever the outcome, since the durations are shown from the
// service's list.
void DialogRecord::SlotOrvUpdateRecordingDurations(bool, bool)
{
    m_table->Clear();
    Sent(eRequestList, m_orv ? m_orv->GetRecordings(nullptr) : recordings::kFailed);
}

void DialogRecord::SlotOrvUpdateRecording(bool, CRecordedSession)
{
    ClearPending(eRequestUpdate);
    QueueRefresh();
}

// A deleted row disappears at once, without waiting for the new list. After a failure the reload
// shows what the service still holds.
void DialogRecord::SlotOrvDeleteRecording(bool bSuccess, CRecordedSession rSession)
{
    ClearPending(eRequestDelete);
    if (bSuccess)
        m_table->RemoveSession(rSession);
    QueueRefresh();
}

HRESULT DialogRecord::SlotManageMyLibrary()
{
    return m_orv ? m_orv->OpenMyRecordingsPage() : recordings::kFailed;
}

// SetInfo() can refuse the record, in which case no dialog appears. exec() runs its own event
// loop, so this dialog's timers and queued slots go on while the user is typing.
int DialogRecord::AskRecordingInfo(bool showHideOption, bool* hide, CRecordedSession& record)
{
    const int result = m_info->SetInfo(showHideOption, record);
    if (result < 0)
        return result;
    if (m_info->exec() != QDialog::Accepted)
        return recordings::kNothingDone;
    return m_info->GetInfo(hide, record);
}

// The changes are made on a copy. The table keeps its old row until SlotOrvUpdateRecording() has
// the list loaded again, so a failed update leaves nothing wrong on screen.
int DialogRecord::EditRecording(const CRecordedSession& rSession)
{
    CRecordedSession copy = rSession;
    const int asked = AskRecordingInfo(false, nullptr, copy);
    // Cancelled (1) or failed (negative): nothing is sent.
    if (asked != 0)
        return asked;
    return Sent(eRequestUpdate, m_orv ? m_orv->UpdateRecording(copy, nullptr) : recordings::kFailed);
}

// Enter answers No, so a stray key press deletes nothing. Any answer but yes returns kNothingDone
// without a request.
int DialogRecord::DeleteRecording(const CRecordedSession& rSession)
{
    const QString question = tr("Are you sure you want to delete recording\n%1?").arg(recordings::RecordingLabel(rSession));
    if (!AskYesNo(question, EnterAnswers::No, this, true))
        return recordings::kNothingDone;
    return Sent(eRequestDelete, m_orv ? m_orv->DeleteRecording(rSession, nullptr) : recordings::kFailed);
}

HRESULT DialogRecord::SlotEditSession(CRecordedSession rSession)
{
    // EditRecording() is virtual, so the call through the interface still ends in this class's own
    // override.
    return static_cast<IRecordedSessionList*>(this)->EditRecording(rSession);
}

HRESULT DialogRecord::SlotRemoveSession(CRecordedSession rSession)
{
    return static_cast<IRecordedSessionList*>(this)->DeleteRecording(rSession);
}

// Returns kDone if the text changed and kNothingDone if it was already shown, in which case the
// labels are not touched.
int DialogRecord::SetRecordStatus(const QString& text)
{
    if (text == m_recordStatus)
        return recordings::kNothingDone;
    m_recordStatus = text;
    m_lblRecord->setText(m_recordStatus);
    m_lblPlay->setText(m_playStatus);
    return recordings::kDone;
}

int DialogRecord::SetPlayStatus(const QString& text)
{
    if (text == m_playStatus)
        return recordings::kNothingDone;
    m_playStatus = text;
    m_lblRecord->setText(m_recordStatus);
    m_lblPlay->setText(m_playStatus);
    return recordings::kDone;
}

// A QIcon does not tell which file it came from, so the name is also kept as a property that can
// be read back.
void DialogRecord::SetRecordIcon(const QString& file)
{
    m_btnRecordStart->setIcon(ResourceIcon(file));
    m_btnRecordStart->setProperty("iconFile", file);
}

void DialogRecord::SetPlayIcon(const QString& file)
{
    m_btnPlayStart->setIcon(ResourceIcon(file));
    m_btnPlayStart->setProperty("iconFile", file);
}
