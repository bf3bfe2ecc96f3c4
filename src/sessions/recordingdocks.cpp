// The recordings and how-to video docks.

#include "sessions/recordingdocks.h"

#include "api/orv.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "session/zblistmodel.h"
#include "sessions/recordedtableview.h"

// The client can still be null after the fallback, so later uses test m_orv. The list signal is
// connected by each derived class, and RequestList must not be called here, because it is pure
// virtual until the derived part exists.
RecordingListDock::RecordingListDock(QWidget* parent, const QString& name, Orv* orv)
    : ZbDockWidget(parent, name)
    , m_orv(orv ? orv : Orv::Instance())
{
    if (m_orv) {
        // A first copy only; SlotOrvAccountInfo replaces it and is what requests the list.
        m_account = m_orv->GetAccount();
        connect(m_orv, &Orv::SignalOrvAccountInfo, this, &RecordingListDock::SlotOrvAccountInfo, Qt::QueuedConnection);
        connect(m_orv, &Orv::SignalOrvUpdateRecording, this, &RecordingListDock::SlotOrvUpdateRecording,
                Qt::QueuedConnection);
        connect(m_orv, &Orv::SignalOrvUpdateRecordingDurations, this,
                &RecordingListDock::SlotOrvUpdateRecordingDurations, Qt::QueuedConnection);
        connect(m_orv, &Orv::SignalOrvDeleteRecording, this, &RecordingListDock::SlotOrvDeleteRecording,
                Qt::QueuedConnection);
    }
    // Made without a parent, so the destructor has to delete it.
    m_model = new ZbListModel(1, Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    connect(this, &QDockWidget::topLevelChanged, this, &RecordingListDock::SlotDockFloat, Qt::QueuedConnection);
}

RecordingListDock::~RecordingListDock()
{
    // The view may outlive the dock, so it lets go of the model before the model is deleted. If
    // the form deleted the view first, the QPointer is already null.
    if (m_table)
        m_table->setModel(nullptr);
    delete m_model;
}

// A null table just detaches the dock: the slots then skip their table work and Clear reports
// failure. The date column is hidden after the model is set, because the columns come from the
// model.
void RecordingListDock::SetView(RecordedTableView* table)
{
    m_table = table;
    if (!m_table)
        return;
    m_table->SetSessionList(this);
    m_table->SetModel(m_model, false);
    if (HidesDateColumn())
        m_table->hideColumn(RecordedTableView::eColCreated);
    AttachHelpPanel(m_table);
}

int RecordingListDock::Clear()
{
    return m_table ? m_table->Clear() : recordings::kFailed;
}

// Rows of the previous account go first, before the new one is stored. An account that is not
// validated leaves the table empty; otherwise the rows arrive later through FillList.
void RecordingListDock::SlotOrvAccountInfo(CAccountInfo rAccountInfo)
{
    Clear();
    m_account = rAccountInfo;
    SetHelpPanel(eHelpPanelNone, QString(), QString());
    if (m_account.validated)
        RequestList();
}

// A failed reply leaves an empty table, not the old rows, and is logged as 0 listed.
void RecordingListDock::FillList(bool bSuccess, const CRecordedSessionVector& rSessions)
{
    Clear();
    if (m_table && bSuccess) {
        m_table->SetSessions(rSessions);
        // Hidden again after the fill, so the result does not depend on what SetSessions does to
        // the columns.
        if (HidesDateColumn())
            m_table->hideColumn(RecordedTableView::eColCreated);
    }
    LogRows();
}

void RecordingListDock::LogRows() const
{
    // The names in the order the table shows them, so a support log tells what the user saw.
    QStringList names;
    // Asks the view for its model instead of using m_model, so the rows are read as the view has
    // them. Without a view the count is 0 and the line ends after "listed".
    if (const QAbstractItemModel* model = m_table ? m_table->model() : nullptr) {
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, RecordedTableView::eColName).data().toString();
    }
    QString line = QStringLiteral("Gui: %1: %2 listed").arg(ListName()).arg(names.size());
    if (!names.isEmpty())
        line += QStringLiteral(": ") + names.join(QStringLiteral("; "));
    LogMessage(line, LogMinimum);
}

// A failed update leaves the row as it was; the other rows are not touched in either case.
void RecordingListDock::SlotOrvUpdateRecording(bool bSuccess, CRecordedSession rSession)
{
    if (m_table && bSuccess)
        m_table->UpdateSession(rSession);
}

void RecordingListDock::SlotOrvUpdateRecordingDurations(bool, bool)
{
}

void RecordingListDock::SlotOrvDeleteRecording(bool bSuccess, CRecordedSession rSession)
{
    if (m_table && bSuccess)
        m_table->RemoveSession(rSession);
}

// The table shows its header only while the dock floats.
void RecordingListDock::SlotDockFloat(bool bFloat)
{
    if (m_table)
        m_table->SetHeaderVisible(bFloat, false);
}

int RecordingListDock::EditRecording(const CRecordedSession&)
{
    return recordings::kFailed;
}

int RecordingListDock::DeleteRecording(const CRecordedSession& rSession)
{
    // Enter answers No, so a stray key press does not delete a recording.
    if (!AskYesNo(DeleteQuestion().arg(recordings::RecordingLabel(rSession)), EnterAnswers::No, this, true))
        return recordings::kNothingDone;
    if (!m_orv)
        return recordings::kFailed;
    // The caller learns whether the request went out; the row leaves with the reply.
    return m_orv->DeleteRecording(rSession, nullptr);
}

// The reply signal is the only one the two docks do not share, so it is connected here and not in
// the base class.
RecordedDockWidget::RecordedDockWidget(QWidget* parent, Orv* orv)
    : RecordingListDock(parent, QStringLiteral("recorded"), orv)
{
    if (m_orv)
        connect(m_orv, &Orv::SignalOrvGetRecordings, this, &RecordedDockWidget::SlotOrvGetRecordings,
                Qt::QueuedConnection);
}

void RecordedDockWidget::SlotOrvGetRecordings(bool bSuccess, CRecordedSessionVector rSessions)
{
    FillList(bSuccess, rSessions);
}

// Returns only the status of the request; the rows come with SlotOrvGetRecordings.
HRESULT RecordedDockWidget::RequestList()
{
    return m_orv ? m_orv->GetRecordings(nullptr) : recordings::kFailed;
}

QString RecordedDockWidget::DeleteQuestion() const
{
    // DeleteRecording fills %1 with the recording's label.
    return tr("Are you sure you want to delete recording %1?");
}

VideoDockWidget::VideoDockWidget(QWidget* parent, Orv* orv)
    : RecordingListDock(parent, QStringLiteral("videos"), orv)
{
    if (m_orv)
        connect(m_orv, &Orv::SignalOrvGetVideos, this, &VideoDockWidget::SlotOrvGetVideos, Qt::QueuedConnection);
}

// Also runs for a list requested elsewhere, since the signal belongs to the client and not to one
// request.
void VideoDockWidget::SlotOrvGetVideos(bool bSuccess, CRecordedSessionVector rSessions)
{
    FillList(bSuccess, rSessions);
}

HRESULT VideoDockWidget::RequestList()
{
    return m_orv ? m_orv->GetVideos(nullptr) : recordings::kFailed;
}

QString VideoDockWidget::DeleteQuestion() const
{
    // The same words as in the recordings dock, but tr() looks them up under this class, so they
    // need their own translation.
    return tr("Are you sure you want to delete recording %1?");
}
