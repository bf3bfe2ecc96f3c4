// Planned sessions and joining: the join prompts, the sessions dock and its table, the
// session editor and the host-a-session wizard, tied into the main window.

#include "app/kn4.h"

#include "api/orv.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/pref.h"
#include "sessions/guestjoin.h"
#include "sessions/hostwizard.h"
#include "sessions/plannedsessiondock.h"
#include "sessions/plannedsessiontable.h"
#include "sessions/sessionhost.h"
#include "setup/setup.h"

namespace {

SessionListDockWidget* SessionsDock(const Ui::kn4Class& ui)
{
    return qobject_cast<SessionListDockWidget*>(ui.dockSessions);
}

SessionTableView* SessionsTable(const Ui::kn4Class& ui)
{
    return qobject_cast<SessionTableView*>(ui.listSessions);
}

// The main window's services as the sessions library sees them.
class MainWindowSessionHost : public ISessionHost
{
public:
    explicit MainWindowSessionHost(kn4* window)
        : m_window(window)
    {
    }
    QStandardItemModel* GetPlannedSessionModel() override { return m_window->GetPlannedSessionModel(); }
    HRESULT FindPlannedSession(const QString& accessCode, CPlannedSession& out) override
    {
        return m_window->FindPlannedSession(accessCode, out);
    }
    void EditPlannedSession(QWidget* parent) override { m_window->EditPlannedSession(parent); }
    void EditPlannedSession(CPlannedSession& session, QWidget* parent) override
    {
        m_window->SlotEditPlannedSession(session, parent);
    }
    void DialNumber(const QString& number, bool voice, bool data, bool remember) override
    {
        m_window->DialNumber(number, voice, data, remember);
    }
    void ShowInvite(const QString& accessCode, const QString& label) override { m_window->ShowInvite(accessCode, label); }
    void ActionHostSession() override { m_window->SlotActionHostSession(); }
    void ActionInvite() override { m_window->SlotActionInvite(); }
    void ActionJoinSession() override { m_window->SlotActionJoinSession(); }
    void ActionAddSession() override { m_window->SlotActionAddSession(); }
    void SendCrashReports(bool once) override { m_window->SendCrashReports(once); }
    void SetHiddenForDialog(bool hidden) override { m_window->SetHiddenForDialog(hidden); }

private:
    kn4* m_window;
};

} // namespace

void kn4::CreateJoinDialogs()
{
    m_sessionHost = new MainWindowSessionHost(this);
    m_dialogBeGuest = new DialogBeGuest(this);
    m_guestPrompt = new DialogGuestPrompt(m_sessionHost, this);
}

void kn4::CreateSessionTools()
{
    SetJoinDialog([this]() -> QString {
        if (!m_dialogBeGuest || !m_dialogBeGuest->Prompt())
            return QString();
        return m_dialogBeGuest->AccessCode();
    });
    SessionListDockWidget* dock = SessionsDock(ui);
    SessionTableView* table = SessionsTable(ui);
    if (!dock)
        return;
    dock->SetHost(m_sessionHost);
    dock->SetTableView(table);
    Wire(dock, SIGNAL(SignalUpdateSessions()), this, SLOT(SlotUpdatePlannedSessions()), Qt::QueuedConnection);
    if (!table)
        return;
    table->SetSorting(true);
    Wire(table, SIGNAL(SignalSelectSession(CPlannedSession)), this, SLOT(SlotSelectSession(CPlannedSession)),
         Qt::QueuedConnection);
    Wire(table, SIGNAL(SignalJoinSession(CPlannedSession)), this, SLOT(SlotJoinSession(CPlannedSession)),
         Qt::QueuedConnection);
    Wire(table, SIGNAL(SignalEditSession(CPlannedSession)), this, SLOT(SlotEditSession(CPlannedSession)),
         Qt::QueuedConnection);
    Wire(table, SIGNAL(SignalRemoveSession(CPlannedSession)), this, SLOT(SlotRemoveSession(CPlannedSession)),
         Qt::QueuedConnection);
}

void kn4::DestroySessionTools()
{
    // The dock belongs to the form and goes after the window's own destructor: it must not
    // reach the window's services any more.
    if (SessionListDockWidget* dock = SessionsDock(ui))
        dock->SetHost(nullptr);
    delete m_hostWizard;
    delete m_guestPrompt;
    m_guestPrompt = nullptr;
    delete m_dialogBeGuest;
    m_dialogBeGuest = nullptr;
    delete m_sessionHost;
    m_sessionHost = nullptr;
}

HRESULT kn4::GetPlannedSessions(CPlannedSessionVector& out)
{
    SessionTableView* table = SessionsTable(ui);
    if (!table)
        return E_FAIL;
    // Row order: the first one is the default session that the word "host" dials.
    const QList<CPlannedSession> rows = table->SessionsInRowOrder();
    out = CPlannedSessionVector(rows.begin(), rows.end());
    return S_OK;
}

QStandardItemModel* kn4::GetPlannedSessionModel()
{
    SessionListDockWidget* dock = SessionsDock(ui);
    return dock ? dock->Model() : nullptr;
}

HRESULT kn4::FindPlannedSession(const QString& accessCode, CPlannedSession& out)
{
    SessionListDockWidget* dock = SessionsDock(ui);
    return dock ? dock->GetSession(accessCode, &out) : E_FAIL;
}

HRESULT kn4::LookupPlannedSession(const QString& accessCode, CPlannedSession& out)
{
    SessionListDockWidget* dock = SessionsDock(ui);
    return dock ? dock->GetSessionWithDialIn(accessCode, &out) : E_FAIL;
}

void kn4::EditPlannedSession(QWidget* parent)
{
    if (SessionListDockWidget* dock = SessionsDock(ui))
        dock->AddSession(parent);
}

void kn4::SlotEditPlannedSession(CPlannedSession& session, QWidget* parent)
{
    if (SessionListDockWidget* dock = SessionsDock(ui))
        dock->EditSession(session, parent);
}

void kn4::SlotActionAddSession()
{
    EditPlannedSession(this);
}

void kn4::SlotEditSession(const CPlannedSession& session)
{
    CPlannedSession copy = session;
    SlotEditPlannedSession(copy, this);
}

void kn4::SlotRemoveSession(const CPlannedSession& session)
{
    if (SessionListDockWidget* dock = SessionsDock(ui))
        dock->RemoveSession(session);
}

void kn4::SlotOrvGetSessions(bool success, const CPlannedSessionVector& sessions)
{
    // The sessions dock applies the list and then reports through SignalUpdateSessions. Nothing
    // planned: the videos are the more useful side dock.
    if (success && sessions.isEmpty() && m_account.validated)
        SlotActionShowVideos();
    // The session list is the first answer of a signed-in run: crash reports go after it.
    if (success)
        SendCrashReports(true);
}

void kn4::SlotActionHostSession()
{
    delete m_hostWizard;
    m_hostWizard = new WizardHostSession(m_sessionHost, this);
    m_hostWizard->ShowAndActivate(this);
}

void kn4::SlotGuestPrompt()
{
    const bool accepted = m_guestPrompt && m_guestPrompt->Prompt(GetNumberFieldText());
    if (m_guestPrompt)
        m_guestPrompt->hide();
    if (accepted) {
        SetSessionNumber(m_guestPrompt->AccessCode());
        Pref::SetValue(QStringLiteral("pref_acctAlias"), m_guestPrompt->GuestName(), true, -1, false);
        Pref::SetValue(QStringLiteral("pref_acctEMail"), m_guestPrompt->GuestEMail(), true, -1, false);
        if (m_guestPrompt->IsFrequentGuest())
            Setup::EnableAutoLinks();
        QTimer::singleShot(kDeferMs, this, &kn4::SlotDialNumberInGui);
    }
    // Whatever the prompt's outcome, the window ends up on screen: a guest start must never
    // leave the user with nothing to look at. It comes back where the user left it; shown
    // elsewhere, that place would be saved over at the next hide.
    RestoreGeometry();
    showNormal();
    activateWindow();
}

void kn4::SlotHelpPanel(EHelpPanel kind)
{
    if (kind == eHelpPanelAccountSetup)
        SlotPromptForAccountInfo();
    else if (kind == eHelpPanelCreateSession)
        SlotActionAddSession();
}

void kn4::SlotSessionDockFloat(bool)
{
    // The dock shows its column header itself while it floats.
}

WizardHostSession* kn4::HostWizard() const
{
    return m_hostWizard;
}
