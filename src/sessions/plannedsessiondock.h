#pragma once

// The "sessions" dock of the main window: lists the planned sessions of the signed-in account
// in its SessionTableView, owns the item model behind that table, asks the web service for the
// list whenever a validated account arrives and applies every reply about planned sessions (its
// own and other objects') through lasting queued connections. It runs the editor to add or edit
// a session, asks before a deletion, and prompts through its help panel when nothing is listed.
// GUI thread only.

#include "api/orvcommandrecords.h"
#include "foundation/zbtypes.h"
#include "api/orvrecords.h"
#include "foundation/zbdockwidget.h"
#include "sessions/plannedsessiontable.h"

#include <QList>
#include <QPointer>

#include <functional>

class ISessionHost;
class Orv;
class QStandardItemModel;
class SessionTableView;
class ZbListModel;

class SessionListDockWidget : public ZbDockWidget
{
    Q_OBJECT
public:
    explicit SessionListDockWidget(QWidget* parent = nullptr);
    ~SessionListDockWidget() override;

    // The main window's services (not owned); null until the window hands them in.
    void SetHost(ISessionHost* host) { m_host = host; }
    ISessionHost* Host() const { return m_host; }

    void SetTableView(SessionTableView* view);
    SessionTableView* TableView() const { return m_table; }
    QStandardItemModel* Model() const;
    int SessionCount() const;
    HRESULT ClearSessions();
    virtual HRESULT GetSessionAt(int row, CPlannedSession* out);
    virtual HRESULT GetSession(const QString& accessCode, CPlannedSession* out);
    HRESULT GetSessionWithDialIn(const QString& accessCode, CPlannedSession* out);
    // The editor for a new session; Orv's result when accepted, else E_FAIL.
    HRESULT AddSession(QWidget* parent);
    // The editor on the record; E_FAIL for an empty access code, 1 when cancelled.
    HRESULT EditSession(CPlannedSession& session, QWidget* parent);
    HRESULT UpdateSession(CPlannedSession& session);
    // Asks first; 1 either way.
    HRESULT RemoveSession(const CPlannedSession& session);

    // Runs the editor modally (tests replace it): true when accepted.
    using EditorRunner = std::function<bool(CPlannedSession& session, bool isNew, QWidget* parent)>;
    void SetEditorRunner(EditorRunner runner) { m_editor = std::move(runner); }

public Q_SLOTS:
    void SlotOrvAccountInfo(const CAccountInfo& rAccountInfo);
    void SlotOrvGetSessions(bool bSuccess, const CPlannedSessionVector& rSessions);
    void SlotOrvAddSession(bool bSuccess, const CPlannedSession& rSession);
    void SlotOrvUpdateSession(bool bSuccess, const CPlannedSession& rSession);
    void SlotOrvRemoveSession(bool bSuccess, const CPlannedSession& rSession);
    void SlotDockFloat(bool bFloat);

Q_SIGNALS:
    void SignalUpdateSessions();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool RunEditor(CPlannedSession& session, bool isNew, QWidget* parent);
    void ShowCreatePrompt();
    void ShowAccountPrompt();
    void LogRows() const;

    Orv* m_orv = nullptr;
    CAccountInfo m_account;
    ZbListModel* m_model = nullptr; // owned
    QPointer<SessionTableView> m_table; // not owned: the form's
    ISessionHost* m_host = nullptr;
    EditorRunner m_editor;
};
