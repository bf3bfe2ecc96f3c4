#pragma once

// The table of planned sessions inside the sessions dock. It keeps the records keyed by access
// code, shows one row per session (hidden key, name with a loudspeaker icon, number), lets the
// user select a session, host it by double-click and open a context menu by right-click, by
// holding a mouse button down for the double-click interval, or by Alt-Enter. Filled only
// through its dock; the main window reads the records and the default number. GUI thread only.

#include "api/orvcommandrecords.h"
#include "foundation/zbtypes.h"
#include "sessions/holdmenutableview.h"

#include <QFont>
#include <QIcon>
#include <QList>
#include <QMap>
#include <functional>
#include <QPoint>

#include <optional>

class QMenu;
class QStandardItem;
class QStandardItemModel;
class SessionListDockWidget;

class SessionTableView : public HoldMenuTableView
{
    Q_OBJECT
public:
    explicit SessionTableView(QWidget* parent = nullptr);
    ~SessionTableView() override;

    void SetDock(SessionListDockWidget* dock) { m_dock = dock; }
    void AttachModel(QStandardItemModel* model, bool headerVisible);
    void SetHeaderVisible(bool visible, bool force);
    bool IsHeaderShown() const { return m_headerVisible; }
    void SetSorting(bool on);
    void SortBy(int column);
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    HRESULT SetSessions(const CPlannedSessionVector& sessions);
    HRESULT AddRow(const CPlannedSession& session);
    HRESULT UpdateRow(const CPlannedSession& session);
    HRESULT RemoveSession(const QString& accessCode);
    HRESULT RemoveSession(const CPlannedSession& session);
    HRESULT ClearSessions();
    HRESULT GetSession(const QString& accessCode, CPlannedSession* out) const;
    HRESULT GetSessionAt(int row, CPlannedSession* out) const;
    // All records in access-code order.
    HRESULT GetSessions(QList<CPlannedSession>& out) const;
    // The records in the current row order (rows without a record are skipped).
    QList<CPlannedSession> SessionsInRowOrder() const;
    // The number of records (not of rows).
    int SessionCount() const { return int(m_sessions.size()); }
    // The Number cell of the first row in the current order; empty without rows.
    QString DefaultSessionNumber() const;

    // The menu about to open is handed here before it runs (tests answer it); the chosen
    // action or null is returned. Without a hook the menu runs modally as usual.
    using MenuHook = std::function<QAction*(QMenu&)>;
    void SetMenuHook(MenuHook hook) { m_menuHook = std::move(hook); }
    // Where the menu opens: over the current row when a key opened it, else at the mouse's press.
    QPoint MenuPosition() const;

Q_SIGNALS:
    void SignalShowMenu(int iSession);
    void SignalJoinSession(int iSession);
    void SignalSelectSession(CPlannedSession rSession);
    void SignalJoinSession(CPlannedSession rSession);
    void SignalEditSession(CPlannedSession rSession);
    void SignalRemoveSession(CPlannedSession rSession);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void SelectPressedRow() override;
    void RequestMenu(int row) override;

private Q_SLOTS:
    void SlotShowMenu(int iSession);
    void SlotActivated(QModelIndex index);
    void SlotSortIndicatorChanged(int iColumn, Qt::SortOrder eSortOrder);

private:
    // What every row shares, made once per fill.
    struct RowLook
    {
        QFont font;
        QIcon voice;
        QIcon noVoice;
    };
    RowLook CurrentRowLook() const;
    // The cells of one row (key, name, number); the caller owns them.
    QList<QStandardItem*> MakeRow(const CPlannedSession& session, const RowLook& look) const;
    QStandardItem* MakeNameCell(const CPlannedSession& session, const RowLook& look) const;
    QString Title(const CPlannedSession& session) const;
    int FindRow(const QString& accessCode) const;
    void RowMenu(int row, int column);
    void EmptyAreaMenu();
    QAction* RunMenu(QMenu& menu);
    void ShowMenuForCurrentRow();

    SessionListDockWidget* m_dock = nullptr;
    QStandardItemModel* m_model = nullptr;
    QStandardItemModel* m_headerModel = nullptr; // owned (child)
    bool m_sortingOn = false;
    int m_sortColumn = 1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_headerVisible = false;
    bool m_altAtEnter = false;
    bool m_focusing = false;
    bool m_autoFitPending = true;
    QMap<QString, CPlannedSession> m_sessions;
    QString m_mouseTip;
    QString m_keyboardTip;
    MenuHook m_menuHook;
    // Set while a menu a key opened runs.
    std::optional<QPoint> m_keyMenuAt;
};
