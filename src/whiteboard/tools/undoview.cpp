/*
 * Provides a history list that reports its current entry as row numbers, and a Fusion-based proxy
 * style that shortens the hold time of delayed popup menus.
 */
#include "whiteboard/tools/undoview.h"

#include <QStyleFactory>

namespace ZB {

namespace {
// Hold time before a delayed popup menu opens, in milliseconds.
constexpr int kPopupDelayMs = 200;
} // namespace

UndoView::UndoView(QWidget *parent)
    : QUndoView(parent)
{
}

UndoView::~UndoView() = default;

void UndoView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base class is not called, so what QListView does itself on such a change, for example
    // scrolling to the entry, does not happen.
    Q_EMIT currentUndoItemChanged(current.row(), previous.row());
}

ZbMacStyle::ZbMacStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

ZbMacStyle::~ZbMacStyle() = default;

int ZbMacStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *returnData) const
{
    if (hint == QStyle::SH_ToolButton_PopupDelay)
        return kPopupDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace ZB
