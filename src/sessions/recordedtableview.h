#pragma once

// The table that lists recordings: one row per record, the records kept by their key, and the
// user's gestures turned into select, play, rename and delete signals. The owner fills it and
// changes single rows when the service confirms a change; the table never asks the service.
// GUI thread only.

#include "sessions/holdmenutableview.h"
#include "sessions/recordedsessionlist.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QPoint>

#include <functional>

class QStandardItem;
class QStandardItemModel;
class QAction;
class QMenu;

class RecordedTableView : public HoldMenuTableView
{
    Q_OBJECT

public:
    // Columns of a row; column 0 holds the key and stays hidden.
    enum EColumn { eColKey = 0, eColName, eColDescription, eColNumber, eColDuration, eColCreated, eColCount };
    // The role that sorting compares: seconds, numbers and dates as values, texts folded.
    static constexpr int kSortRole = Qt::UserRole + 1;

    explicit RecordedTableView(QWidget* parent = nullptr);
    ~RecordedTableView() override;

    void SetSessionList(IRecordedSessionList* owner) { m_owner = owner; }
    IRecordedSessionList* SessionList() const { return m_owner; }
    // Attaches the owner's model (the owner keeps and deletes it); null changes nothing.
    void SetModel(QStandardItemModel* model, bool headerVisible);

    // Replaces every row (the model reports one insertion); 1 for an empty vector, else 0.
    int SetSessions(const CRecordedSessionVector& records);
    int AddSession(const CRecordedSession& record);
    // Replaces the stored record and redraws the Name cell of its first row (if any).
    void UpdateSession(const CRecordedSession& record);
    int RemoveSession(const QString& key);
    int RemoveSession(const CRecordedSession& record) { return RemoveSession(record.key); }
    int Clear();
    int GetSession(const QString& key, CRecordedSession& out) const;
    int GetSessionAtRow(int row, CRecordedSession& out) const;

    void SetSortingEnabled(bool on);
    bool IsSortingEnabled() const { return m_sortingEnabled; }
    void SortByColumn(int column);
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }
    void SetHeaderVisible(bool visible, bool force);
    int RecordCount() const { return int(m_records.size()); }

    // Runs a context menu and returns the chosen entry (null: none). The default executes the
    // menu modally at the position; tests choose without a person.
    using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
    static void SetMenuRunner(MenuRunner runner);

Q_SIGNALS:
    void SignalShowMenu(int iSession);
    void SignalJoinSession(int iSession);
    void SignalSelectSession(CRecordedSession rSession);
    void SignalJoinSession(CRecordedSession rSession);
    void SignalEditSession(CRecordedSession rSession);
    void SignalRemoveSession(CRecordedSession rSession);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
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
        QIcon voice;
        QIcon noVoice;
    };
    RowLook CurrentRowLook() const;
    // The cells of one row, from the key column on; the caller owns them.
    QList<QStandardItem*> MakeRow(const CRecordedSession& record, const RowLook& look) const;
    void FillNameCell(QStandardItem* item, const CRecordedSession& record, const QFont& font,
                      const QString& toolTip, const RowLook& look) const;
    int FindRow(const QString& key) const;
    void ApplySort();
    bool RecordAt(const QPoint& viewportPos, CRecordedSession& out) const;
    // The menu of a row, at a screen position; `column` picks the sort entry.
    void ShowMenu(int row, int column, const QPoint& globalPos);

    IRecordedSessionList* m_owner = nullptr;
    QStandardItemModel* m_model = nullptr;
    QStandardItemModel* m_headerModel = nullptr;
    bool m_sortingEnabled = false;
    int m_sortColumn = eColCreated;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    bool m_headerVisible = false;
    bool m_altAtEnter = false;
    // Set by an Enter or Return press: only then does an activation come from the keyboard (a
    // double-click activates too, and has played already).
    bool m_enterPressed = false;
    bool m_inFocusIn = false;
    bool m_columnsNeedSizing = true;
    QMap<QString, CRecordedSession> m_records;
    QString m_mouseToolTip;
    QString m_keyboardToolTip;
};
