// What the rows of the transfer lists show: status, colour, progress, time
// left and speed, and the running counts in the tab's title.
#include "TransfersForm.h"

#include "TransferFigures.h"

#include "store/ItemSet.h"
#include "transfers/TransferQueueManager.h"
#include "ui_TransfersForm.h"
#include "ui_services/TabFocus.h"

#include <QProgressBar>
#include <QTabWidget>
#include <cmath>

using namespace TransferFigures;
using TransferList::IsExpanded;
using TransferList::NodeOf;
using TransferList::RowOf;

namespace {

// The row's bar in the progress column, made when the cell has none.
QProgressBar* BarOf(QTreeWidget* ip_tree, QTreeWidgetItem* ip_row)
{
    // An empty cell, or one holding some other widget, makes the cast null and leads to a new bar.
    if (auto* bar = qobject_cast<QProgressBar*>(ip_tree->itemWidget(ip_row, 4)))
        return bar;
    auto* bar = new QProgressBar();
    bar->setMaximumHeight(14);
    // The tree takes ownership of the bar and deletes it with the row, so no pointer to it is kept
    // elsewhere.
    ip_tree->setItemWidget(ip_row, 4, bar);
    return bar;
}

// A percentage beyond the bar's range leaves the bar where it was, as the
// bar itself would; only the text shows it.
void ShowBar(QTreeWidget* ip_tree, QTreeWidgetItem* ip_row, qint64 i_done, double i_percent)
{
    QProgressBar* bar = BarOf(ip_tree, ip_row);
    // QProgressBar expands %p, %v and %m in its format; the percent sign in this text is followed
    // by a bracket, so it is shown as it stands.
    bar->setFormat(ProgressText(i_done, i_percent));
    // The finite test comes before the cast because converting NaN or infinity to int is
    // undefined. The bar drops the fraction: 37.9 sets it to 37 while the text still reads 37.9%.
    if (std::isfinite(i_percent) && i_percent >= 0 && i_percent <= 100)
        bar->setValue(int(i_percent));
}

// The colour is read from the store on every call, so a changed setting reaches a row when it is
// next coloured; RecolorEntries does that for the listed rows. The stored text has to be one that
// QColor can parse.
QColor ColorOf(const QString& i_status)
{
    return QColor(Item("color_setting", ColorKeyOf(i_status), "color_setting_value").AsString());
}

// The transfer rows that have a position, the running transfers, with it.
std::vector<std::pair<QTreeWidgetItem*, qint64>> RunningPositions(const TransferListKind& i_kind)
{
    // The walk starts from the position items, not from the entries, so its cost follows the
    // number of running transfers and not the length of the list. Several entries may hang on one
    // position, hence the inner loop, and entries without a row are skipped.
    std::vector<std::pair<QTreeWidgetItem*, qint64>> positions;
    if (const Type* type = d.HasType(i_kind.mp_position))
        for (const Item& position : type->GetItems())
            for (const Item& entry : position.GetItems(i_kind.mp_entry))
                if (QTreeWidgetItem* row = RowOf(entry.HasItem(i_kind.mp_node)))
                    positions.emplace_back(row, TransferList::PositionOf(i_kind, entry));
    return positions;
}

} // namespace

void TransfersForm::OnDownloadProgress(Item i_download)
{
    ShowProgress(m_downloads, i_download);
}

void TransfersForm::OnUploadProgress(Item i_upload)
{
    ShowProgress(m_uploads, i_upload);
}

// An entry of size 0 is done when complete and not begun otherwise.
void TransfersForm::ShowProgress(const TransferListKind& i_kind, const Item& i_entry)
{
    QTreeWidgetItem* row = RowOf(i_entry.HasItem(i_kind.mp_node));
    if (!row)
        return;
    QTreeWidgetItem* folderRow = row->parent();
    QTreeWidgetItem* userRow = folderRow->parent();
    const qint64 position = TransferList::PositionOf(i_kind, i_entry);
    const qint64 size = TransferList::SizeOf(i_kind, i_entry);
    const qint64 speed = TransferList::SpeedOf(i_entry);
    const QString status = TransferList::StatusOf(i_kind, i_entry);
    // The tally has to learn this status and size first, since ShowNodeProgress below sums the
    // folder and user rows from it.
    i_kind.mp_tally->Count(row, status, size);
    // The factor 100.0 keeps the division in floating point: 512 of 2048 bytes gives 25.0. Size 0
    // never reaches the division.
    double percent = size > 0 ? position * 100.0 / size : 0.0;
    if (size == 0 && status == "complete")
        percent = 100.0;
    row->setText(5, TimeLeftText(SecondsLeft(size - position, speed)));
    ShowBar(i_kind.mp_tree, row, position, percent);
    // The speed goes to the outermost collapsed row, which hides those beneath it; with both
    // parents expanded it goes to the entry's own row.
    QTreeWidgetItem* speedRow = !IsExpanded(userRow) ? userRow : !IsExpanded(folderRow) ? folderRow : row;
    speedRow->setText(6, SpeedText(speed));
    // An expanded user with a single folder is passed over, as the folder row carries the same
    // sums. When the user's total is 0 the folder's figures are left alone too.
    if ((!IsExpanded(userRow) || userRow->childCount() > 1) && !ShowNodeProgress(i_kind, userRow, speed))
        return;
    ShowNodeProgress(i_kind, folderRow, speed);
}

// The time left of a user or folder row runs at the reporting entry's speed.
// A row whose entries sum to nothing keeps its figures; false then.
bool TransfersForm::ShowNodeProgress(const TransferListKind& i_kind, QTreeWidgetItem* ip_row, qint64 i_speed)
{
    // The tally knows statuses and sizes but is handed the positions here, so they are gathered
    // afresh for each row shown.
    const Sums sums = i_kind.mp_tally->SumsOf(i_kind, ip_row, RunningPositions(i_kind));
    if (sums.m_total == 0)
        return false;
    ip_row->setText(5, TimeLeftText(SecondsLeft(sums.m_remaining, i_speed)));
    // The product is converted before dividing, which keeps the fraction: 1 of 3 bytes gives 33.3
    // and not 33.
    ShowBar(i_kind.mp_tree, ip_row, sums.m_done, double(sums.m_done * 100) / sums.m_total);
    return true;
}

void TransfersForm::OnDownloadEntryStatusChange(Item i_download)
{
    ShowStatus(m_downloads, i_download);
}

void TransfersForm::OnUploadEntryStatusChange(Item i_upload)
{
    ShowStatus(m_uploads, i_upload);
}

void TransfersForm::ShowStatus(const TransferListKind& i_kind, const Item& i_entry)
{
    QTreeWidgetItem* row = RowOf(i_entry.HasItem(i_kind.mp_node));
    if (!row)
        return;
    const QString status = TransferList::StatusOf(i_kind, i_entry);
    // Counted before the parents are shown, because ShowNodeStatus derives their status from the
    // tally.
    i_kind.mp_tally->Count(row, status, TransferList::SizeOf(i_kind, i_entry));
    SetItemColorByStatus(row, status);
    if (status == "complete") {
        // The row is still used after this signal. A receiver that may remove the download, as
        // OnDownloadComplete does, must therefore be reached through a queued connection.
        if (i_kind.m_isDownload)
            emit DownloadComplete(i_entry);
        // This empties the cell's own text; the bar lying over the cell keeps its format and
        // value.
        row->setText(4, QString());
    }
    if (i_kind.m_isDownload)
        row->setText(8, QString());
    // Only the displayed text is replaced by the reason and lower-cased. The tally and the colour
    // were given the plain status, which their comparisons rely on.
    row->setText(3, (status == "denied" ? i_entry["denial_reason"].AsString() : status).toLower());
    // While the flag is set, only the entry's own row is updated. The parent rows and the tab
    // title keep what they show until another call refreshes them, which spares summing up after
    // each entry.
    if (m_listingRestored)
        return;
    ShowNodeStatus(i_kind, row->parent());
    ShowNodeStatus(i_kind, row->parent()->parent());
    UpdateActiveTransferCounts();
}

// The summed-up status is written while the row is collapsed; its colour
// always follows it.
void TransfersForm::ShowNodeStatus(const TransferListKind& i_kind, QTreeWidgetItem* ip_row)
{
    const QString status = i_kind.mp_tally->Aggregate(i_kind, ip_row);
    if (!IsExpanded(ip_row))
        ip_row->setText(3, status);
    SetItemColorByStatus(ip_row, status);
}

void TransfersForm::ShowNodeStatuses(const char* i_nodeType, const TransferListKind& i_kind)
{
    for (const Item& node : d.GetType(i_nodeType)->GetItems())
        ShowNodeStatus(i_kind, RowOf(node));
}

void TransfersForm::SetItemColorByStatus(QTreeWidgetItem* ip_row, const QString& i_status) const
{
    const QBrush brush(ColorOf(i_status));
    // Qt stores the foreground per column, so one call would colour a single cell.
    for (int column = 0; column < ip_row->columnCount(); ++column)
        ip_row->setForeground(column, brush);
}

void TransfersForm::RecolorEntries()
{
    if (!d.HasType(m_downloads.mp_node))
        return;
    // Updates stay off in both trees from this pass until the end of the next, so a return added
    // in between would leave them frozen.
    for (const TransferListKind* kind : {&m_downloads, &m_uploads}) {
        kind->mp_tree->setUpdatesEnabled(false);
        for (const Item& node : d.GetType(kind->mp_node)->GetItems())
            SetItemColorByStatus(RowOf(node), TransferList::StatusOf(*kind, node[kind->mp_entry]));
    }
    for (const TransferListKind* kind : {&m_downloads, &m_uploads}) {
        ShowNodeStatuses(kind->mp_folderNode, *kind);
        ShowNodeStatuses(kind->mp_userNode, *kind);
        kind->mp_tree->setUpdatesEnabled(true);
    }
}

void TransfersForm::UpdateActiveTransferCounts()
{
    int index = 0;
    QTabWidget* tabs = GetWidgetTabWidget(this, index);
    if (!tabs || !transferQueueManager)
        return;
    // Two active downloads and one active upload read "Transfers [2/1]".
    tabs->setTabText(index, QString("Transfers [%1/%2]")
                                .arg(transferQueueManager->ActiveDownloadCount())
                                .arg(transferQueueManager->ActiveUploadCount()));
}

void TransfersForm::GetDownloadsProgressStats(ItemSet& i_entries, qint64& o_done, qint64& o_remaining,
                                              qint64& o_total) const
{
    // Summed from the entries passed in, not from the tally, so they need no rows. The outputs are
    // overwritten, not added to.
    const Sums sums = ProgressSums(m_downloads, i_entries);
    o_done = sums.m_done;
    o_remaining = sums.m_remaining;
    o_total = sums.m_total;
}

void TransfersForm::GetUploadsProgressStats(ItemSet& i_entries, qint64& o_done, qint64& o_remaining,
                                            qint64& o_total) const
{
    const Sums sums = ProgressSums(m_uploads, i_entries);
    o_done = sums.m_done;
    o_remaining = sums.m_remaining;
    o_total = sums.m_total;
}

QString TransfersForm::GetDownloadEntriesAggregateStatus(ItemSet& i_entries) const
{
    // Counts the given entries afresh; an empty set comes out as "complete".
    return AggregateStatus(m_downloads, i_entries);
}

QString TransfersForm::GetUploadEntriesAggregateStatus(ItemSet& i_entries) const
{
    return AggregateStatus(m_uploads, i_entries);
}
