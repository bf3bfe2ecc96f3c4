#pragma once

// The "Recorder" window. It asks the web service to record the current call and to stop, lists
// the account's recordings (rename, delete), and plays a recording alone (dialled like an access
// code) or into the running session, driving the session's player with recorder commands.
//
// The recording itself happens on the service: the main window reports the session's recorder
// and player participants (SlotRecordStartConfirmed, SlotPlayStartConfirmed) and that is what
// moves the dialog into and out of the recording and playing states.
//
// Requests are tracked per kind: each kind's mark is set when the request goes out, and cleared
// by that kind's reply, when the request cannot be sent, and when the session ends.
//
// GUI thread only. The player lock guards the playback clock (duration, position, slider held).

#include "api/orvcommandrecords.h"
#include "api/orvrecords.h"
#include "sessions/recordedsessionlist.h"

#include <QDialog>
#include <QMutex>
#include <QRect>
#include <QSize>
#include <QTimer>

class DialogRecordInfo;
class Orv;
class QCompleter;
class QLabel;
class QPushButton;
class QSlider;
class RecordedTableView;
class ZbLineEdit;
class ZbListModel;

class DialogRecord : public QDialog, public IRecordedSessionList
{
    Q_OBJECT
    Q_INTERFACES(IRecordedSessionList)

public:
    // Request kinds, one mark each.
    enum ERequest {
        eRequestStart = 0x01,
        eRequestStop = 0x02,
        eRequestList = 0x04,
        eRequestUpdate = 0x08,
        eRequestDelete = 0x10,
        eRequestPlay = 0x20,
    };

    // `orv` and `session` are kept, not owned; both outlive the dialog.
    DialogRecord(QWidget* parent, Orv* orv, IRecorderSession* session);
    ~DialogRecord() override;

    int ShowRecorder();
    void ShowAndActivate(QWidget* parent);
    int StartRecording(bool bAskInfo);
    int StopRecording();
    bool CanStartRecording() const;
    bool CanStopRecording() const;
    bool MayRecord() const;
    bool IsRecording() const { return m_recording; }
    bool IsPlaying() const;
    void RetranslateUi();
    // Runs the info dialog: 0 saved (hide and record updated), 1 cancelled (both unchanged).
    int AskRecordingInfo(bool showHideOption, bool* hide, CRecordedSession& record);
    int EditRecording(const CRecordedSession& rSession) override;
    int DeleteRecording(const CRecordedSession& rSession) override;
    // A duration announced by the player; 0 or less is ignored. Always 0.
    int SetPlaybackDuration(qint64 llDuration);

    // ---- Read access for the main window and tests
    bool IsRequestPending() const { return m_pending != 0; }
    bool IsRequestPending(ERequest kind) const { return (m_pending & kind) != 0; }
    QString RecordingKey() const { return m_recordingKey; }
    QString RecordStatus() const { return m_recordStatus; }
    QString PlayStatus() const { return m_playStatus; }
    bool IsPlaybackSession() const { return m_playbackSession; }
    bool IsIntoSession() const { return m_intoSession; }
    bool IsPaused() const { return m_paused; }
    qint64 PlaybackPosition();
    qint64 PlaybackDuration();
    RecordedTableView* Table() const { return m_table; }
    DialogRecordInfo* InfoDialog() const { return m_info; }
    ZbLineEdit* NameEdit() const { return m_editName; }
    QSlider* Slider() const { return m_slider; }
    QPushButton* RecordButton() const { return m_btnRecordStart; }
    QPushButton* PlayButton() const { return m_btnPlayStart; }
    QPushButton* StepBackButton() const { return m_btnPlayStepBack; }
    QLabel* RecordLabel() const { return m_lblRecord; }
    QLabel* PlayLabel() const { return m_lblPlay; }
    QCompleter* Completer() const { return m_completer; }
    // Adds a dialled key to the recent list (newest first, no duplicates regardless of case):
    // 0 added, 1 already there, E_FAIL without a settings store.
    static int AddToRecentList(const QString& key);
    static QStringList RecentList();

Q_SIGNALS:
    void SignalRefresh();

public Q_SLOTS:
    void SlotTLConnected(QString strCallGuid, bool bEncrypted);
    void SlotTLDisconnected();
    void SlotOrvAccountInfo(CAccountInfo rAccountInfo);
    void SlotOrvGetRecordings(bool bSuccess, CRecordedSessionVector rSessions);
    void SlotOrvPlayStarted(bool bSuccess, QString strRecordingKey);
    void SlotOrvPlayRecordingIntoSession(bool bSuccess, QString strAccessCode, QString strRecordingKey);
    void SlotOrvPlayStopped(bool bSuccess, QString strRecordingKey);
    void SlotOrvStartRecording(bool bSuccess, CRecordedSession rSession);
    void SlotOrvStopRecording(bool bSuccess, CRecordedSession rSession);
    void SlotOrvUpdateRecording(bool bSuccess, CRecordedSession rSession);
    void SlotOrvUpdateRecordingDurations(bool bSuccess, bool bAll);
    void SlotOrvDeleteRecording(bool bSuccess, CRecordedSession rSession);
    HRESULT SlotSelectSession(CRecordedSession rSession);
    HRESULT SlotJoinSession(CRecordedSession rSession);
    HRESULT SlotEditSession(CRecordedSession rSession);
    HRESULT SlotRemoveSession(CRecordedSession rSession);
    HRESULT SlotRecordStartConfirmed(bool bConfirmed, bool bStartup);
    HRESULT SlotRecordStartConfirmed(bool bConfirmed);
    HRESULT SlotPlayStartConfirmed(bool bConfirmed, bool bStartup);
    HRESULT SlotPlayStartConfirmed(bool bConfirmed);
    HRESULT SlotManageMyLibrary();
    void SlotMore();
    void SlotShrink();
    void SlotRefresh();
    void SlotRecordTimer();
    void SlotBtnRecordStart(bool bChecked);
    void SlotBtnRecordStop();
    void SlotPlayTimer();
    void SlotBtnPlayStepBack();
    void SlotBtnPlayFastBack();
    void SlotBtnPlayStart();
    void SlotBtnPlayPause();
    void SlotBtnPlayStop();
    void SlotBtnPlayGotoBegin();
    void SlotBtnPlayGotoEnd();
    void SlotBtnPlayFastForward();
    void SlotBtnPlayStepForward();
    void SlotPlayGo();
    void SlotSliderPlayPressed();
    void SlotSliderPlayReleased();
    void SlotSliderPlayMoved(int iPosition);
    void SlotSliderPlayAction(int iAction);
    void SlotDownArrow();
    void SlotFilterAutoCompletion();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    bool InCall() const;
    bool IsRecordingSession() const;
    void UpdateRecordButtonEnabled();
    void SetPending(ERequest kind) { m_pending |= kind; }
    void ClearPending(ERequest kind) { m_pending &= ~int(kind); }
    // Marks the kind pending for a request that returned `result`: a refused request leaves no mark.
    HRESULT Sent(ERequest kind, HRESULT result);
    void QueueRefresh();
    void RestoreGeometry(bool force);
    void SaveGeometryAndHide(bool force);
    int SetRecordStatus(const QString& text);
    int SetPlayStatus(const QString& text);
    void SetRecordIcon(const QString& file);
    void SetPlayIcon(const QString& file);
    void BuildCompleter();
    void ShowCompleter(int mode);
    int SetPlayPosition(qint64 position); // player lock held

    Orv* m_orv = nullptr;
    IRecorderSession* m_session = nullptr;
    DialogRecordInfo* m_info = nullptr;
    CAccountInfo m_account;
    CRecordedSession m_selected;
    CRecordedSession m_newRecording;
    CActiveSession m_sessionCopy;
    ZbListModel* m_model = nullptr;
    RecordedTableView* m_table = nullptr;
    QCompleter* m_completer = nullptr;
    QString m_recordingKey;
    // The key last asked to play into the session; named in a failure the reply may not name.
    QString m_playKey;
    QString m_recordStatus;
    QString m_playStatus;
    // Guards m_duration, m_position and m_sliderHeld.
    QMutex m_playerLock;
    qint64 m_duration = 0;
    qint64 m_position = 0;
    qint64 m_recordingSeconds = 0;
    int m_playTicks = 0;
    int m_recordTicks = 0;
    QTimer m_playTimer;
    QTimer m_recordTimer;
    bool m_shownOnce = false;
    bool m_connected = false;
    bool m_sliderHeld = false;
    bool m_playbackSession = false;
    bool m_playing = false;
    bool m_paused = false;
    bool m_fast = false;
    bool m_intoSession = false;
    int m_pending = 0;
    bool m_recording = false;
    bool m_startedHere = false;
    bool m_listShown = true;
    QSize m_tableMin;
    QSize m_tableMax;
    QSize m_tableSize;
    QRect m_windowRect;

    // The form.
    ZbLineEdit* m_editName = nullptr;
    QPushButton* m_btnPlayGotoBegin = nullptr;
    QPushButton* m_btnPlayStepBack = nullptr;
    QPushButton* m_btnPlayFastBack = nullptr;
    QPushButton* m_btnRecordStart = nullptr;
    QPushButton* m_btnPlayStart = nullptr;
    QPushButton* m_btnPlayStop = nullptr;
    QPushButton* m_btnPlayFastForward = nullptr;
    QPushButton* m_btnPlayStepForward = nullptr;
    QPushButton* m_btnPlayGotoEnd = nullptr;
    QPushButton* m_btnManage = nullptr;
    QPushButton* m_btnMore = nullptr;
    QPushButton* m_btnRefresh = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_lblRecord = nullptr;
    QLabel* m_lblPlay = nullptr;
};
