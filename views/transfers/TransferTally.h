#pragma once

#include "TransferFigures.h"

#include <QHash>
#include <QString>
#include <utility>
#include <vector>

class QTreeWidgetItem;

// What each user and folder row of one list stands for, kept up to date as
// its entries come, change status and go: how many entries are in each
// status and how many bytes they hold. A row's aggregate status and sums
// then cost no walk over its entries, however many it has.
class TransferTally {
public:
    // Counts the entry of the transfer row under its folder and user rows
    // with this status and size, in place of what was counted for it before.
    void Count(QTreeWidgetItem* ip_row, const QString& i_status, qint64 i_size);
    // The transfer row goes: nothing of it is counted any more.
    void Forget(QTreeWidgetItem* ip_row);
    void Clear();

    // The aggregate status of a user or folder row (an empty row is "complete").
    QString Aggregate(const TransferListKind& i_kind, QTreeWidgetItem* ip_node) const;
    // Whether every entry of a user or folder row has this status.
    bool AllIn(QTreeWidgetItem* ip_node, const QString& i_status) const;
    // The sums of a user or folder row, given the transfer rows that have a
    // position (the running transfers, a few) with their positions.
    TransferFigures::Sums SumsOf(const TransferListKind& i_kind, QTreeWidgetItem* ip_node,
                                 const std::vector<std::pair<QTreeWidgetItem*, qint64>>& i_positions) const;

private:
    struct Counted {
        QString m_status;
        qint64 m_size = 0;
        QTreeWidgetItem* mp_folder = nullptr;
        QTreeWidgetItem* mp_user = nullptr;
    };
    struct Node {
        QHash<QString, qint64> m_counts;
        QHash<QString, qint64> m_bytes;
        qint64 m_entries = 0;
    };
    void Add(const Counted& i_counted, int i_sign);

    QHash<QTreeWidgetItem*, Counted> m_entries;
    QHash<QTreeWidgetItem*, Node> m_nodes;
};
