/*
 * Keeps running counts and bytes per status for each folder and user row. Count and Forget turn a
 * change to one transfer row into signed additions by Add, and m_entries remembers what was added
 * so that exactly this can be taken off again. Aggregate, AllIn and SumsOf read the totals.
 */
#include "TransferTally.h"

#include <QTreeWidgetItem>

using namespace TransferFigures;

void TransferTally::Count(QTreeWidgetItem* ip_row, const QString& i_status, qint64 i_size)
{
    Counted counted{i_status, i_size, ip_row->parent(), ip_row->parent()->parent()};
    const auto known = m_entries.find(ip_row);
    if (known != m_entries.end()) {
        if (known->m_status == i_status && known->m_size == i_size)
            return;
        // The old amounts go before the record is overwritten. A 500-byte entry going from
        // "queued" to "complete" takes 1 and 500 off the first status and adds them to the second.
        Add(*known, -1);
        *known = counted;
    } else {
        m_entries.insert(ip_row, counted);
    }
    Add(counted, 1);
}

void TransferTally::Forget(QTreeWidgetItem* ip_row)
{
    const auto known = m_entries.find(ip_row);
    if (known == m_entries.end())
        return;
    Add(*known, -1);
    // Emptied totals are dropped, so no deleted row's address stays behind as a key. The record is
    // still read here, hence its erasure comes last.
    for (QTreeWidgetItem* node : {known->mp_folder, known->mp_user})
        if (m_nodes.value(node).m_entries == 0)
            m_nodes.remove(node);
    m_entries.erase(known);
}

void TransferTally::Clear()
{
    m_entries.clear();
    m_nodes.clear();
}

void TransferTally::Add(const Counted& i_counted, int i_sign)
{
    for (QTreeWidgetItem* row : {i_counted.mp_folder, i_counted.mp_user}) {
        Node& node = m_nodes[row];
        node.m_entries += i_sign;
        node.m_counts[i_counted.m_status] += i_sign;
        node.m_bytes[i_counted.m_status] += i_sign * i_counted.m_size;
    }
}

QString TransferTally::Aggregate(const TransferListKind& i_kind, QTreeWidgetItem* ip_node) const
{
    const Node node = m_nodes.value(ip_node);
    return AggregateStatus(i_kind, node.m_counts, node.m_entries);
}

bool TransferTally::AllIn(QTreeWidgetItem* ip_node, const QString& i_status) const
{
    const auto node = m_nodes.find(ip_node);
    // A row with no totals counts as an empty set, for which the answer is true.
    return node == m_nodes.end() || node->m_counts.value(i_status) == node->m_entries;
}

Sums TransferTally::SumsOf(const TransferListKind& i_kind, QTreeWidgetItem* ip_node,
                           const std::vector<std::pair<QTreeWidgetItem*, qint64>>& i_positions) const
{
    Sums sums;
    const auto node = m_nodes.find(ip_node);
    if (node == m_nodes.end())
        return sums;
    for (auto bytes = node->m_bytes.begin(); bytes != node->m_bytes.end(); ++bytes) {
        const SumRule rule = SumRuleOf(i_kind, bytes.key());
        if (rule != SumRule::None)
            sums.m_total += bytes.value();
        if (rule == SumRule::Done)
            sums.m_done += bytes.value();
    }
    for (const auto& [row, position] : i_positions) {
        const auto counted = m_entries.find(row);
        if (counted == m_entries.end() || (counted->mp_folder != ip_node && counted->mp_user != ip_node) ||
            SumRuleOf(i_kind, counted->m_status) != SumRule::Partial)
            continue;
        // With 100 bytes complete and 200 running at position 50, the total is 300, done is 150
        // and 150 remain.
        sums.m_done += position;
    }
    sums.m_remaining = sums.m_total - sums.m_done;
    return sums;
}
