/*
 * Keeps the dock of the account's planned sessions in step with the service. Requests to add,
 * update or remove go out through m_orv, and the rows change only when the matching reply slot
 * runs. Those slots update the table, choose the help panel, log the rows and emit
 * SignalUpdateSessions. The dock owns the model, but the table is handed in later through
 * SetTableView and may be null, so the methods that use it check first.
 */
#include "sessions/plannedsessiondock.h"

#include "api/orv.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/skin.h"
#include "session/zblistmodel.h"
#include "sessions/guestjoin.h"
#include "sessions/plannedsessioneditor.h"
#include "sessions/plannedsessiontable.h"
#include "sessions/sessionhost.h"

#include <QResizeEvent>

SessionListDockWidget::SessionListDockWidget(QWidget* parent)
    : ZbDockWidget(parent, QStringLiteral("sessions"))
{
    m_orv = Orv::Instance();
    if (m_orv)
        m_account = m_orv->GetAccount();
    m_model = new ZbListModel(1, Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (m_orv) {
        // Queued, so a reply slot runs from the event loop and never inside the call that sent the
        // request. Queued arguments are copied, which requires their types to be known to Qt's
        // meta-type system.
        const auto q = Qt::QueuedConnection;
        connect(m_orv, SIGNAL(SignalOrvAccountInfo(CAccountInfo)), this, SLOT(SlotOrvAccountInfo(CAccountInfo)), q);
        connect(m_orv, SIGNAL(SignalOrvGetSessions(bool,CPlannedSessionVector)), this,
                SLOT(SlotOrvGetSessions(bool,CPlannedSessionVector)), q);
        connect(m_orv, SIGNAL(SignalOrvAddSession(bool,CPlannedSession)), this,
                SLOT(SlotOrvAddSession(bool,CPlannedSession)), q);
        connect(m_orv, SIGNAL(SignalOrvUpdateSession(bool,CPlannedSession)), this,
                SLOT(SlotOrvUpdateSession(bool,CPlannedSession)), q);
        connect(m_orv, SIGNAL(SignalOrvRemoveSession(bool,CPlannedSession)), this,
                SLOT(SlotOrvRemoveSession(bool,CPlannedSession)), q);
    }
    connect(this, SIGNAL(topLevelChanged(bool)), this, SLOT(SlotDockFloat(bool)), Qt::QueuedConnection);
}

SessionListDockWidget::~SessionListDockWidget()
{
    // The table belongs to the form; it must not keep pointing at a model that goes now.
    if (m_table) {
        m_table->SetDock(nullptr);
        m_table->setModel(nullptr);
    }
    delete m_model;
}

// Null merely forgets the table. Otherwise the table is tied to this dock and its model, and the
// destructor undoes both ties.
void SessionListDockWidget::SetTableView(SessionTableView* view)
{
    m_table = view;
    if (!view)
        return;
    view->SetDock(this);
    view->AttachModel(m_model, false);
    AttachHelpPanel(view);
}

QStandardItemModel* SessionListDockWidget::Model() const
{
    return m_model;
}

int SessionListDockWidget::SessionCount() const
{
    return m_table ? m_table->SessionCount() : 0;
}

HRESULT SessionListDockWidget::ClearSessions()
{
    return m_table ? m_table->ClearSessions() : E_FAIL;
}

HRESULT SessionListDockWidget::GetSessionAt(int row, CPlannedSession* out)
{
    return m_table ? m_table->GetSessionAt(row, out) : E_FAIL;
}

HRESULT SessionListDockWidget::GetSession(const QString& accessCode, CPlannedSession* out)
{
    return m_table ? m_table->GetSession(accessCode, out) : E_FAIL;
}

// The dial-in details are worked out on the caller's copy; the table's session is not changed by
// this.
HRESULT SessionListDockWidget::GetSessionWithDialIn(const QString& accessCode, CPlannedSession* out)
{
    const HRESULT found = GetSession(accessCode, out);
    if (SUCCEEDED(found) && out)
        out->UpdateDialInInfo();
    return found;
}

// Edits the caller's session in place and returns true when accepted. m_editor, when set, replaces
// the dialog entirely.
bool SessionListDockWidget::RunEditor(CPlannedSession& session, bool isNew, QWidget* parent)
{
    if (m_editor)
        return m_editor(session, isNew, parent);
    Session editor(&session, isNew, parent);
    if (isNew)
        editor.ShowAndActivate(nullptr);
    return guestjoin::RunForm(editor) == QDialog::Accepted;
}

// Cancelling the editor gives E_FAIL here but S_FALSE in EditSession. SUCCEEDED() accepts S_FALSE,
// so callers that must tell a cancelled edit from a sent one have to compare the value.
HRESULT SessionListDockWidget::AddSession(QWidget* parent)
{
    CPlannedSession session;
    session.name = tr("New Session");
    session.unmuteSelf = true;
    session.ce = true;
    session.cd = true;
    session.s = 2;
    if (!RunEditor(session, true, parent))
        return E_FAIL;
    // The row appears when the service's reply arrives, not before.
    return m_orv ? m_orv->AddSession(session, nullptr) : E_FAIL;
}

HRESULT SessionListDockWidget::EditSession(CPlannedSession& session, QWidget* parent)
{
    if (session.accessCode.isEmpty())
        return E_FAIL;
    if (!RunEditor(session, false, parent))
        return S_FALSE;
    return UpdateSession(session);
}

// Takes a non-const session because the dial-in details are recomputed in it before it is sent.
HRESULT SessionListDockWidget::UpdateSession(CPlannedSession& session)
{
    session.UpdateDialInInfo();
    return m_orv ? m_orv->UpdateSession(session, nullptr) : E_FAIL;
}

HRESULT SessionListDockWidget::RemoveSession(const CPlannedSession& session)
{
    // The question comes first in the condition, so it is asked even when there is no service. The
    // result is S_FALSE whatever the answer; the row leaves in SlotOrvRemoveSession.
    if (AskYesNo(tr("Are you sure you want to delete %1?").arg(session.name), EnterAnswers::No, this, true) && m_orv)
        m_orv->RemoveSession(session, nullptr);
    return S_FALSE;
}

void SessionListDockWidget::ShowCreatePrompt()
{
    SetHelpPanel(eHelpPanelCreateSession, tr("Please create your first Session."), QString());
}

void SessionListDockWidget::ShowAccountPrompt()
{
    SetHelpPanel(eHelpPanelAccountSetup, tr("Please finish Account Setup to see your Sessions."), QString());
}

void SessionListDockWidget::SlotOrvAccountInfo(const CAccountInfo& rAccountInfo)
{
    // The rows may belong to the previous account, so they go before the new one is stored. A
    // validated account then asks for its own list.
    ClearSessions();
    m_account = rAccountInfo;
    if (m_account.validated) {
        SetHelpPanel(eHelpPanelNone, QString(), QString());
        if (m_orv)
            m_orv->GetSessions(nullptr);
    } else if (Skin::IsHostEdition()) {
        ShowAccountPrompt();
    } else {
        SetHelpPanel(eHelpPanelNone, QString(), QString());
    }
}

void SessionListDockWidget::SlotOrvGetSessions(bool bSuccess, const CPlannedSessionVector& rSessions)
{
    ClearSessions();
    if (m_table) {
        // An empty list and a failed reply are handled alike: a validated account gets the create
        // prompt, and one that is not gets the account prompt in the host edition and no panel
        // elsewhere.
        if (!rSessions.isEmpty() && bSuccess) {
            SetHelpPanel(eHelpPanelNone, QString(), QString());
            m_table->SetSessions(rSessions);
        } else if (m_account.validated) {
            ShowCreatePrompt();
        } else if (Skin::IsHostEdition()) {
            ShowAccountPrompt();
        } else {
            SetHelpPanel(eHelpPanelNone, QString(), QString());
        }
    }
    LogRows();
    // Emitted after failed replies too, since the rows were cleared in any case.
    Q_EMIT SignalUpdateSessions();
    if (m_host)
        m_host->SendCrashReports(true);
}

void SessionListDockWidget::SlotOrvAddSession(bool bSuccess, const CPlannedSession& rSession)
{
    if (!bSuccess)
        return;
    SetHelpPanel(eHelpPanelNone, QString(), QString());
    if (m_table)
        m_table->AddRow(rSession);
    LogRows();
    Q_EMIT SignalUpdateSessions();
}

void SessionListDockWidget::SlotOrvUpdateSession(bool bSuccess, const CPlannedSession& rSession)
{
    if (!bSuccess)
        return;
    if (m_table)
        m_table->UpdateRow(rSession);
    LogRows();
    Q_EMIT SignalUpdateSessions();
}

void SessionListDockWidget::SlotOrvRemoveSession(bool bSuccess, const CPlannedSession& rSession)
{
    if (!bSuccess)
        return;
    if (m_table) {
        m_table->RemoveSession(rSession);
        // Removing the last session brings back the prompt a new account sees; with 2 sessions,
        // removing one leaves the table as it is.
        if (m_table->SessionCount() <= 0) {
            ClearSessions();
            ShowCreatePrompt();
        }
    }
    LogRows();
    Q_EMIT SignalUpdateSessions();
}

void SessionListDockWidget::LogRows() const
{
    // The names in the order the rows show them, so a support log tells what the user saw.
    QStringList names;
    if (m_table) {
        for (const CPlannedSession& session : m_table->SessionsInRowOrder())
            names << session.name;
    }
    // Two sessions A and B give "Gui: My Sessions: 2 listed: A; B". An empty or absent table gives
    // "0 listed" with nothing after it.
    QString line = QStringLiteral("Gui: My Sessions: %1 listed").arg(names.size());
    if (!names.isEmpty())
        line += QStringLiteral(": ") + names.join(QStringLiteral("; "));
    LogMessage(line, LogMinimum);
}

void SessionListDockWidget::SlotDockFloat(bool bFloat)
{
    if (!m_table)
        return;
    // The header shows only while the dock floats and no help panel is up. Docking it, or floating
    // it with a prompt showing, hides the header.
    m_table->SetHeaderVisible(HelpPanel() != eHelpPanelNone ? false : bFloat, false);
}

void SessionListDockWidget::resizeEvent(QResizeEvent* event)
{
    ZbDockWidget::resizeEvent(event);
    event->accept();
}
