#pragma once

#include "store/Item.h"

#include <QByteArray>
#include <QString>

class QTreeWidgetItem;

// What the downloading user does in the main window of this process, and
// what the end-to-end tests read back from it: a search typed into the
// Search tab, the rows its results tab shows, downloads queued from a result
// or a browsed folder, and where their files lie.
namespace DownloaderSteps {

// Types the text into the Search tab and presses Return.
void Search(const QString& i_text);
// The file row of the user's result in the current results tab, once it is
// shown; null when none came in time.
QTreeWidgetItem* WaitForResultRow(const QString& i_user, const QString& i_fileName, int i_timeoutMs);
// The stored result a file row shows.
Item ResultOfRow(QTreeWidgetItem* ip_row);
// Queues the result as a single download, as the results' menu does.
Item QueueResult(const QString& i_user, const Item& i_result);

QString Status(const Item& i_entry);
// Waits for the status; false when another end status came first or time ran out.
bool WaitForStatus(const Item& i_entry, const QString& i_status, int i_timeoutMs);
// The status the Transfers tab shows in the user's row of the file, or a
// null text when it lists no such row.
QString ShownStatus(const QString& i_user, const QString& i_fileName);
// Where the file lies once complete, and where it grows until then.
QString CompletePath(const Item& i_entry);
QString PartialPath(const Item& i_entry);

QByteArray ReadFile(const QString& i_path);
// A file of pseudo-random bytes (the same for the same seed), with its folders.
QByteArray MakeFile(const QString& i_path, qint64 i_size, quint32 i_seed);

} // namespace DownloaderSteps
