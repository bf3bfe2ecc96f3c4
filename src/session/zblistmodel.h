#pragma once

// The item model of the program's list docks: a QStandardItemModel whose every cell, valid or
// not, reports the same item flags. GUI thread only.

#include <QStandardItemModel>

class ZbListModel : public QStandardItemModel
{
    Q_OBJECT
public:
    // One empty row and `columns` columns, no parent; every cell reports `flags`.
    ZbListModel(int columns, Qt::ItemFlags flags);
    ~ZbListModel() override;

    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    Qt::ItemFlags m_flags;
};
