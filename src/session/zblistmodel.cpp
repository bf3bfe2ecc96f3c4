/*
 * Keeps one set of item flags from construction and returns it for whichever index is asked.
 */
#include "session/zblistmodel.h"

ZbListModel::ZbListModel(int columns, Qt::ItemFlags flags)
    : QStandardItemModel(1, columns, nullptr)
    , m_flags(flags)
{
}

ZbListModel::~ZbListModel() = default;

Qt::ItemFlags ZbListModel::flags(const QModelIndex&) const
{
    return m_flags;
}
