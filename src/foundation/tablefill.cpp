#include "foundation/tablefill.h"

#include "foundation/utils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextDocument>
#include <QToolTip>

#include <limits>

namespace tablefill {

namespace {

// A tool tip taller than the screen helps nobody: a text cut in the table is shown up to this
// many characters (a quarter of the screen wide, about thirty lines).
constexpr int kMaxToolTipChars = 2000;

// The place of the next appended row in the order of appending, across all models (GUI thread).
qint64 g_nextFillOrder = 0;

// Whether the rows stand in the order they were appended, so no cell has moved since.
bool InFillOrder(const QStandardItemModel& model)
{
    qint64 previous = std::numeric_limits<qint64>::min();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QStandardItem* first = model.item(row, 0);
        if (!first)
            return false;
        const QVariant order = first->data(kFillOrderRole);
        if (!order.isValid() || order.toLongLong() <= previous)
            return false;
        previous = order.toLongLong();
    }
    return true;
}

} // namespace

void AppendRows(QStandardItemModel& model, const QList<QList<QStandardItem*>>& rows)
{
    if (rows.isEmpty())
        return;
    qsizetype width = 0;
    for (const QList<QStandardItem*>& row : rows)
        width = qMax(width, row.size());
    // Widening while the model is quiet would leave its views with too few columns.
    if (width > model.columnCount())
        model.setColumnCount(int(width));
    const int first = model.rowCount();
    const int count = int(rows.size());
    model.insertRows(first, count);
    {
        // Each setItem would report a layout change of the whole model; the cells are new and
        // nobody holds an index into them yet, so one change of the block below says it all.
        const QSignalBlocker quiet(&model);
        for (int r = 0; r < count; ++r) {
            const QList<QStandardItem*>& cells = rows.at(r);
            if (!cells.isEmpty() && cells.at(0))
                cells.at(0)->setData(++g_nextFillOrder, kFillOrderRole);
            for (int column = 0; column < cells.size(); ++column)
                model.setItem(first + r, column, cells.at(column));
        }
    }
    Q_EMIT model.dataChanged(model.index(first, 0), model.index(first + count - 1, model.columnCount() - 1));
}

void ClearRows(QStandardItemModel& model)
{
    const int count = model.rowCount();
    if (count == 0)
        return;
    if (!InFillOrder(model)) {
        // The views are told of the removal below and never see this order; telling them of it
        // would also make the host wizard copy the whole list once more.
        const QSignalBlocker quiet(&model);
        const int sortRole = model.sortRole();
        model.setSortRole(kFillOrderRole);
        model.sort(0, Qt::AscendingOrder);
        model.setSortRole(sortRole);
    }
    model.removeRows(0, count);
}

void FitColumns(QTableView& table, const QList<int>& columns)
{
    for (int column : columns) {
        table.resizeColumnToContents(column);
        if (table.columnWidth(column) > kMaxColumnWidth)
            table.setColumnWidth(column, kMaxColumnWidth);
    }
}

QString PlainToolTip(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

bool ElidedTextTips::IsElided(const QAbstractItemView* view, const QModelIndex& index) const
{
    if (!view || !index.isValid())
        return false;
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(index);
    initStyleOption(&option, index);
    if (!(option.features & QStyleOptionViewItem::HasDisplay) || option.text.isEmpty())
        return false;
    // A row is one line high: a second line is never seen.
    if (option.text.contains(QLatin1Char('\n')) || option.text.contains(QChar::LineSeparator))
        return true;
    const QStyle* style = view->style() ? view->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    // The style keeps a margin inside the text rectangle; the text must fit within it.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return option.fontMetrics.horizontalAdvance(option.text) > textRect.width() - 2 * margin;
}

bool ElidedTextTips::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip && IsElided(view, index)) {
        QString text = index.data(Qt::DisplayRole).toString();
        if (text.size() > kMaxToolTipChars)
            text = LeftWholeCharacters(text, kMaxToolTipChars) + QChar(0x2026);
        QToolTip::showText(event->globalPos(), PlainToolTip(text), view->viewport(), option.rect);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace tablefill
