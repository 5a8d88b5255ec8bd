/*
 * Condenses the statuses, sizes and positions of transfers into the sums, summary status, colour
 * keys and texts that the lists show. SumRuleOf decides how far an entry counts and ProgressSums
 * applies that to a set, while AggregateStatus reduces many statuses to one by a fixed precedence.
 * Nothing is kept between calls.
 */
#include "TransferFigures.h"

#include "store/GeneralFunctions.h"
#include "store/ItemSet.h"

#include <QHash>

namespace TransferFigures {

SumRule SumRuleOf(const TransferListKind& i_kind, const QString& i_status)
{
    if (i_status == "complete")
        return SumRule::Done;
    if (i_status == "aborted" || i_status == i_kind.mp_running || i_status == "queued")
        return SumRule::Partial;
    // Other statuses, such as "denied", add nothing, not even to the total.
    return SumRule::None;
}

Sums ProgressSums(const TransferListKind& i_kind, const ItemSet& i_entries)
{
    Sums sums;
    for (const Item& entry : i_entries) {
        const SumRule rule = SumRuleOf(i_kind, TransferList::StatusOf(i_kind, entry));
        if (rule == SumRule::None)
            continue;
        const qint64 size = TransferList::SizeOf(i_kind, entry);
        // A complete entry counts at full size whatever its position. Done plus remaining thus
        // equals the total: a complete 300 and a running 100 of 400 give 400, 300 and 700.
        const qint64 position = rule == SumRule::Done ? size : TransferList::PositionOf(i_kind, entry);
        sums.m_done += position;
        sums.m_remaining += size - position;
        sums.m_total += size;
    }
    return sums;
}

QString AggregateStatus(const TransferListKind& i_kind, const ItemSet& i_entries)
{
    QHash<QString, qint64> counts;
    for (const Item& entry : i_entries)
        ++counts[TransferList::StatusOf(i_kind, entry)];
    return AggregateStatus(i_kind, counts, qint64(i_entries.size()));
}

QString AggregateStatus(const TransferListKind& i_kind, const QHash<QString, qint64>& i_counts, qint64 i_entries)
{
    // The order of the tests is the precedence: one running entry outweighs the rest, while
    // "complete" needs all of them. Three complete and one aborted give "aborted"; two complete
    // and one paused give no status. The entry count must equal the sum of the counts, or the
    // "all" tests fail.
    const auto any = [&](const char* i_status) { return i_counts.value(i_status) > 0; };
    const auto all = [&](const char* i_status) { return i_counts.value(i_status) == i_entries; };
    if (any(i_kind.mp_running))
        return i_kind.mp_running;
    if (any("queued"))
        return "queued";
    if (all("complete"))
        return "complete";
    if (i_kind.m_isDownload && all("paused"))
        return "paused";
    for (const char* status : {"denied", "aborted"})
        if (any(status))
            return status;
    return QString();
}

const char* ColorKeyOf(const QString& i_status)
{
    if (i_status == "complete")
        return "transfer_complete";
    if (i_status == "downloading" || i_status == "uploading" || i_status == "connecting")
        return "transfer_in_progress";
    if (i_status == "queued")
        return "transfer_queued";
    if (i_status == "denied" || i_status == "aborted" || i_status == "local error")
        return "transfer_failed";
    if (i_status == "paused")
        return "transfer_paused";
    return "transfer_other";
}

qint64 SecondsLeft(qint64 i_remaining, qint64 i_bytesPerSecond)
{
    // Without speed the result is 0, not an endless wait; fractions are dropped.
    return i_bytesPerSecond > 0 ? i_remaining / i_bytesPerSecond : 0;
}

QString TimeLeftText(qint64 i_seconds)
{
    // Built from the right, without padding: 3725 gives 1h:2m:5s. Hours are not split into days.
    QString text = QString("%1s").arg(i_seconds % 60);
    if (i_seconds >= 60)
        text.prepend(QString("%1m:").arg((i_seconds / 60) % 60));
    if (i_seconds >= 3600)
        text.prepend(QString("%1h:").arg(i_seconds / 3600));
    return "   " + text;
}

QString ProgressText(qint64 i_done, double i_percent)
{
    return QString("%1 (%2%)").arg(CommafyNumber(i_done)).arg(i_percent, 0, 'f', 1);
}

QString SpeedText(qint64 i_bytesPerSecond)
{
    // Units of 1024 bytes: 1536 reads 1.5.
    return QString::number(i_bytesPerSecond / 1024.0, 'f', 1);
}

} // namespace TransferFigures
