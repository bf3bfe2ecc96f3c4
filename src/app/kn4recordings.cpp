// The main window's side of the recordings: the recorder dialog, the recordings and how-to video
// docks, the record button and menu, and the recorder participants' reports.

#include "app/kn4.h"

#include "api/orv.h"
#include "foundation/zbbuttons.h"
#include "session/telarixclient.h"
#include "sessions/recorddialog.h"
#include "sessions/recordedtableview.h"
#include "sessions/recordingdocks.h"
#include "foundation/themeicons.h"

#include <QMenu>

#include <functional>

namespace {

// The recorder dialog's view of the call: the session client, the phone and the main window's
// dial. The operations come from the window, which alone may ask its phone.
class Kn4RecorderSession : public QObject, public IRecorderSession
{
public:
    // The window's operations as callables, so this class needs no access to the window itself.
    // They are called without a test for being empty, and calling an empty std::function throws,
    // so all four must be set before the object is built.
    struct Hooks
    {
        // True for a data session or a connected phone call, as InitializeRecordings fills it in.
        std::function<bool()> inCall;
        // May return null. It is asked at the time of use and the pointer is not kept, so the
        // dialog follows whichever client the window has at that moment.
        std::function<TelarixClient*()> client;
        std::function<void(const QString&)> setNumber;
        std::function<void(const QString&, bool, bool, bool)> dial;
    };
    Kn4RecorderSession(QObject* parent, Hooks hooks)
        : QObject(parent)
        , m_hooks(std::move(hooks))
    {
    }

    bool InCall() const override { return m_hooks.inCall(); }
    // Without a client the answer is a default-built session, so the caller gets a value in both
    // cases and has no pointer to test.
    CActiveSession ActiveSession() const override
    {
        TelarixClient* c = m_hooks.client();
        return c ? c->activeSession() : CActiveSession();
    }
    QString AccessCode() const override
    {
        TelarixClient* c = m_hooks.client();
        return c ? c->accessCode() : QString();
    }
    // The hook is asked twice, first for the null test and then for the role. Both answers must be
    // the same client, which holds because the hook just reads the window's member.
    bool IsHost() const override { return m_hooks.client() && m_hooks.client()->isHost(); }
    bool IsModerator() const override { return m_hooks.client() && m_hooks.client()->isModerator(); }
    HRESULT PlayRecording(bool b) override { return Call([b](TelarixClient& c) { return c.PlayRecording(b); }); }
    HRESULT PausePlayback(bool b) override { return Call([b](TelarixClient& c) { return c.PausePlayback(b); }); }
    HRESULT PlayFast(bool b) override { return Call([b](TelarixClient& c) { return c.PlayFast(b); }); }
    HRESULT StepPlayback(bool b) override { return Call([b](TelarixClient& c) { return c.StepPlayback(b); }); }
    HRESULT JumpTo(int s) override { return Call([s](TelarixClient& c) { return c.JumpTo(s); }); }
    HRESULT RequestDuration() override { return Call([](TelarixClient& c) { return c.RequestDuration(); }); }
    HRESULT PlayChat(bool b) override { return Call([b](TelarixClient& c) { return c.PlayChat(b); }); }
    HRESULT HangUpSession() override { return Call([](TelarixClient& c) { return c.HangUpSession(); }); }
    void SetSessionNumber(const QString& number) override { m_hooks.setNumber(number); }
    void DialNumber(const QString& number, bool voice, bool data, bool remember) override
    {
        m_hooks.dial(number, voice, data, remember);
    }

private:
    // The way of the playback and hang-up commands: it fetches the client, runs the command on it
    // before returning and passes its result on. Without a client the command is not run and the
    // caller gets kFailed.
    HRESULT Call(const std::function<HRESULT(TelarixClient&)>& command)
    {
        TelarixClient* c = m_hooks.client();
        return c ? command(*c) : recordings::kFailed;
    }

    Hooks m_hooks;
};

} // namespace

// Needs the form's tables and docks to exist. It wires both tables to the same four slots, then
// builds the recorder dialog on top of a session object made of hooks into this window.
void kn4::InitializeRecordings()
{
    ui.listVideos->SetSortingEnabled(false);
    ui.dockVideos->SetView(ui.listVideos);
    ui.listRecordings->SetSortingEnabled(true);
    ui.dockRecordings->SetView(ui.listRecordings);
    // Queued, so that a slot runs from the event loop after the table's own handler has returned,
    // and may open a dialog without re-entering it. The session travels as a copy, so its type
    // must be known to Qt's meta-type system. qOverload is needed on the slots because the window
    // has slots of the same names for planned sessions.
    for (RecordedTableView* table : {ui.listVideos, ui.listRecordings}) {
        connect(table, &RecordedTableView::SignalSelectSession, this,
                qOverload<const CRecordedSession&>(&kn4::SlotSelectSession), Qt::QueuedConnection);
        connect(table, qOverload<CRecordedSession>(&RecordedTableView::SignalJoinSession), this,
                qOverload<const CRecordedSession&>(&kn4::SlotJoinSession), Qt::QueuedConnection);
        connect(table, &RecordedTableView::SignalEditSession, this,
                qOverload<const CRecordedSession&>(&kn4::SlotEditSession), Qt::QueuedConnection);
        connect(table, &RecordedTableView::SignalRemoveSession, this,
                qOverload<const CRecordedSession&>(&kn4::SlotRemoveSession), Qt::QueuedConnection);
    }

    Kn4RecorderSession::Hooks hooks;
    // A voice-only call counts too: with no data session the phone alone decides. A client that is
    // connected but has no data does not count by itself.
    hooks.inCall = [this] {
        return (m_session && m_session->hasData() && m_session->connected()) || IsCallConnectedOnPhone();
    };
    // Reads the member on each call, so a null or replaced client is seen at once.
    hooks.client = [this] { return m_session; };
    hooks.setNumber = [this](const QString& number) { SetSessionNumber(number); };
    hooks.dial = [this](const QString& number, bool voice, bool data, bool remember) {
        DialNumber(number, voice, data, remember);
    };
    // Made before the dialog, so it is deleted before the dialog and never used by it then.
    auto* session = new Kn4RecorderSession(this, std::move(hooks));
    m_recorder = new DialogRecord(this, Orv::Instance(), session);
    // The dialog hears of connecting and disconnecting just from the client that exists now,
    // unlike the hooks, which look the client up when they are called.
    if (m_session) {
        connect(m_session, &TelarixClient::SignalConnected, m_recorder, &DialogRecord::SlotTLConnected);
        connect(m_session, &TelarixClient::SignalDisconnected, m_recorder, &DialogRecord::SlotTLDisconnected);
    }
}

// Compares with the ids that SlotTLParticipantEnter stores when a player or a recorder comes in.
bool kn4::IsRecorderParticipant(const QString& callGuid) const
{
    return recordings::IsPlayerOrRecorderCall(callGuid, m_playerCallGuid, m_recorderCallGuid);
}

// One button with three meanings, tried in this order: start, stop, open the dialog. While a
// recording runs, with CanStartRecording false and CanStopRecording true, a click stops it; when
// neither is possible, the dialog opens.
void kn4::SlotActionRecordings(bool)
{
    if (!m_recorder)
        return;
    if (m_recorder->CanStartRecording())
        m_recorder->StartRecording(false);
    else if (m_recorder->CanStopRecording())
        m_recorder->StopRecording();
    else
        m_recorder->ShowRecorder();
}

void kn4::SlotRecordMenu(QToolButton*, QPoint pos)
{
    if (!m_recorder)
        return;
    QMenu menu(this);
    // Both stay null when the user may not record, and the menu then has just its last two
    // entries.
    QAction* start = nullptr;
    QAction* stop = nullptr;
    if (m_recorder->MayRecord()) {
        start = menu.addAction(tr("Start Recording"));
        start->setEnabled(m_recorder->CanStartRecording());
        stop = menu.addAction(tr("Stop Recording"));
        stop->setEnabled(m_recorder->CanStopRecording());
    }
    QAction* open = menu.addAction(tr("Open Recording Dialog..."));
    QAction* manage = menu.addAction(tr("Manage My Recordings Online..."));
    QAction* chosen = menu.exec(pos);
    // A dismissed menu gives null. This test must come before the comparisons: with start left
    // null, a null choice would equal it and start a recording.
    if (!chosen)
        return;
    if (chosen == start)
        m_recorder->StartRecording(false);
    else if (chosen == stop)
        m_recorder->StopRecording();
    else if (chosen == open)
        m_recorder->ShowRecorder();
    else if (chosen == manage)
        m_recorder->SlotManageMyLibrary();
}

// Tests in the same order as SlotActionRecordings, so the icon shows what a click would do: the
// run icon for start, the stop icon for stop, the plain camera for opening the dialog. A change to
// one order needs the same change in the other.
void kn4::SlotRecordState()
{
    if (!m_recordingsButton)
        return;
    QString icon = QStringLiteral(":/Images/Resources/videocamera.png");
    if (m_recorder && m_recorder->CanStartRecording())
        icon = QStringLiteral(":/Images/Resources/videocamera_run.png");
    else if (m_recorder && m_recorder->CanStopRecording())
        icon = QStringLiteral(":/Images/Resources/videocamera_stop.png");
    m_recordingsButton->SetButtonIcon(ThemeIcon(icon));
}

void kn4::SlotSelectSession(const CRecordedSession& session)
{
    // Done even without a recorder, so a selected recording can still be dialled from the number
    // field.
    SetSessionNumber(session.key);
    if (m_recorder)
        m_recorder->SlotSelectSession(session);
}

void kn4::SlotJoinSession(const CRecordedSession& session)
{
    if (m_recorder)
        m_recorder->SlotJoinSession(session);
}

void kn4::SlotEditSession(const CRecordedSession& session)
{
    if (m_recorder)
        m_recorder->SlotEditSession(session);
}

void kn4::SlotRemoveSession(const CRecordedSession& session)
{
    if (m_recorder)
        m_recorder->SlotRemoveSession(session);
}

// When the recordings dock floats away, one other dock is shown in its place: the sessions if they
// are docked, otherwise the videos if those are docked. With the sessions floating and the videos
// docked, the videos appear; with both floating, nothing changes.
void kn4::SlotRecordingDockFloat(bool bFloat)
{
    if (bFloat) {
        if (!ui.dockSessions->isFloating())
            ui.dockSessions->show();
        else if (!ui.dockVideos->isFloating())
            ui.dockVideos->show();
        return;
    }
    // Docked again, the recordings take the place back. Both others are hidden, floating or not.
    ui.dockSessions->hide();
    ui.dockVideos->hide();
}

// The counterpart for the videos dock, with the recordings tried first and the sessions second.
void kn4::SlotVideoDockFloat(bool bFloat)
{
    if (bFloat) {
        if (!ui.dockRecordings->isFloating())
            ui.dockRecordings->show();
        else if (!ui.dockSessions->isFloating())
            ui.dockSessions->show();
        return;
    }
    ui.dockRecordings->hide();
    ui.dockSessions->hide();
}
