#pragma once

// Filling and sizing the item tables that show what the web service lists (recordings, videos,
// planned sessions, files). Such a list may hold tens of thousands of rows and texts of any
// length; these helpers keep a fill linear and a long text from pushing the other columns out
// of reach. GUI thread only.

#include <QList>
#include <QStyledItemDelegate>

class QStandardItem;
class QStandardItemModel;
class QTableView;

namespace tablefill {

// The widest a column sized to its contents may become; a longer text is elided and shown
// whole in the cell's tool tip (ElidedTextTips).
constexpr int kMaxColumnWidth = 320;

// Appends whole rows of cells at the end of `model`, which takes the items; a row shorter than
// the model leaves its other cells empty, a longer one widens the model first. The model
// reports one insertion of all rows and one change of their cells: QStandardItemModel reports
// every setItem as a layout change of the whole model, so a view attached to it would lay
// itself out once per cell and a 10,000-row list would take minutes.
// Each row's first cell also remembers, under kFillOrderRole, when it was appended (ClearRows).
void AppendRows(QStandardItemModel& model, const QList<QList<QStandardItem*>>& rows);

// Where the first cell of a row appended by AppendRows keeps its place in the order of appending
// (a number that only grows). Other code leaves this role alone.
constexpr int kFillOrderRole = Qt::UserRole + 0x0F11;

// Removes every row of `model` in one removal. Each cell of a QStandardItemModel remembers the
// place it was put in and is looked up from there when it leaves; once a sort has moved the rows,
// every lookup scans the list, and removing 10,000 sorted rows took seconds. The rows are put
// back in the order they were appended first (quietly: nobody sees that order), so each cell is
// found where it remembers being.
void ClearRows(QStandardItemModel& model);

// resizeColumnToContents for each column, then no wider than kMaxColumnWidth.
void FitColumns(QTableView& table, const QList<int>& columns);

// A text as a tool tip shows it: always plain, long lines wrapped, line breaks kept.
QString PlainToolTip(const QString& text);

// The table's standard delegate, whose tool tip over a cell whose text does not fit shows that
// text whole (as plain text); other cells keep their own tool tips.
class ElidedTextTips : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // Whether the cell's display text is cut at its current width.
    bool IsElided(const QAbstractItemView* view, const QModelIndex& index) const;
};

} // namespace tablefill
