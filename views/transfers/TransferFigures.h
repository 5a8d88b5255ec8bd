#pragma once

#include "TransferListKind.h"

#include <QHash>
#include <QString>

class ItemSet;

// The figures that the transfer lists show and the rules they follow.
namespace TransferFigures {

struct Sums {
    qint64 m_done = 0;
    qint64 m_remaining = 0;
    qint64 m_total = 0;
};

// How an entry of a status counts in the sums: "complete" its size as done;
// the running status, "queued" and "aborted" their position as done and the
// rest as remaining; every other status nothing.
enum class SumRule { Done, Partial, None };
SumRule SumRuleOf(const TransferListKind& i_kind, const QString& i_status);
Sums ProgressSums(const TransferListKind& i_kind, const ItemSet& i_entries);
// The status that sums up a set of entries; the first rule that holds wins
// (an empty set is "complete"). The second form takes the number of entries
// in each status and the number of entries.
QString AggregateStatus(const TransferListKind& i_kind, const ItemSet& i_entries);
QString AggregateStatus(const TransferListKind& i_kind, const QHash<QString, qint64>& i_counts, qint64 i_entries);
// The colour setting key of a status text.
const char* ColorKeyOf(const QString& i_status);

// Seconds left from bytes remaining and bytes per second; 0 without speed.
qint64 SecondsLeft(qint64 i_remaining, qint64 i_bytesPerSecond);
// "   1h:2m:5s": hours not folded into days, three spaces in front.
QString TimeLeftText(qint64 i_seconds);
// "1,234,567 (50.0%)".
QString ProgressText(qint64 i_done, double i_percent);
// Kilobytes per second with one decimal.
QString SpeedText(qint64 i_bytesPerSecond);

} // namespace TransferFigures
