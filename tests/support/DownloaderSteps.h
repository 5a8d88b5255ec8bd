#pragma once

#include "store/Item.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// What the downloading user does in the main window of this process, and
// what the end-to-end tests read back from it: a search typed into the
// Search tab, the rows its results tab shows, downloads queued from the
// menus of a result row or of a browsed folder, and where their files lie.
namespace DownloaderSteps {

// Types the text into the Search tab and presses Return.
void Search(const QString& i_text);
// The file row of the user's result in the current results tab, once it is
// shown; null when none came in time.
QTreeWidgetItem* WaitForResultRow(const QString& i_user, const QString& i_fileName, int i_timeoutMs);
// The stored result a file row shows.
Item ResultOfRow(QTreeWidgetItem* ip_row);
// Clicks the row alone, right-clicks it and chooses the entry with that
// text from the menu that shows; false when no menu showed or it held no
// such entry.
bool ChooseFromRowMenu(QTreeWidget* ip_tree, QTreeWidgetItem* ip_row, const QString& i_entry);
// "Download File(s)" from the menu of the result's file row; the download
// entry it queued, null when none.
Item DownloadFromResults(const QString& i_user, QTreeWidgetItem* ip_row);
// Opens the user's share in the Browse tab through "Browse user's files" in
// the menu of the user's row of the shown search results; the folder row of
// that name, at any depth, once the share list has arrived and shows it.
QTreeWidgetItem* BrowseToFolder(const QString& i_user, const QString& i_folderName, int i_timeoutMs);
// The user's download entries, in the order they were queued.
QList<Item> DownloadsOf(const QString& i_user);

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
