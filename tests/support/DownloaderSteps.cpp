/*
 * Drives the search, browse and transfer views with synthetic key and mouse events, then reads the
 * outcome from their widgets and from the store. A download usually goes from Search through
 * WaitForResultRow to DownloadFromResults, or through BrowseToFolder to a folder row, and is then
 * followed with WaitForStatus and the path helpers. The forms are reached through globals, which
 * must exist before a step is called. Rows are returned as plain pointers into live trees and hold
 * only as long as the tree keeps the row.
 */
#include "DownloaderSteps.h"

#include "store/Data.h"
#include "transfers/TransferQueueManager.h"
#include "views/search/SearchForm.h"
#include "views/browse/ShareForm.h"
#include "views/browse/SharesForm.h"
#include "views/search/SearchResultsForm.h"
#include "ui_services/TabFocus.h"
#include "views/transfers/TransfersForm.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Grouped layout: user rows, their folder rows, then file rows.
constexpr int kFileColumn = 4;
// The Transfers tab's lists: user rows, folder rows, then file rows.
constexpr int kTransferFileColumn = 2;
constexpr int kTransferStatusColumn = 3;

// Looks only in the results tab shown now and gives null when there is none. The walk goes from
// user to folder to file row and the first exact match wins, so a file name present in two folders
// of the user gives the row in the upper one.
QTreeWidgetItem* FindFileRow(const QString& i_user, const QString& i_fileName)
{
    auto* tabs = searchForm->findChild<QTabWidget*>("searchTabControl");
    auto* view = tabs ? qobject_cast<SearchResultsForm*>(tabs->currentWidget()) : nullptr;
    if (!view)
        return nullptr;
    QTreeWidget* tree = view->searchResults();
    for (int u = 0; u < tree->topLevelItemCount(); ++u) {
        QTreeWidgetItem* user = tree->topLevelItem(u);
        if (user->text(0) != i_user)
            continue;
        for (int f = 0; f < user->childCount(); ++f)
            for (int r = 0; r < user->child(f)->childCount(); ++r)
                if (user->child(f)->child(r)->text(kFileColumn) == i_fileName)
                    return user->child(f)->child(r);
    }
    return nullptr;
}

// The shown results tab's top-level row of a user.
QTreeWidgetItem* FindUserRow(const QString& i_user)
{
    auto* tabs = searchForm->findChild<QTabWidget*>("searchTabControl");
    auto* view = tabs ? qobject_cast<SearchResultsForm*>(tabs->currentWidget()) : nullptr;
    if (!view)
        return nullptr;
    QTreeWidget* tree = view->searchResults();
    for (int u = 0; u < tree->topLevelItemCount(); ++u)
        if (tree->topLevelItem(u)->text(0) == i_user)
            return tree->topLevelItem(u);
    return nullptr;
}

ShareForm* FindShareView(const QString& i_user)
{
    // findChildren searches at every depth, so it does not matter how the views are nested inside
    // the form.
    for (ShareForm* view : sharesForm->findChildren<ShareForm*>())
        if (view->User() == i_user)
            return view;
    return nullptr;
}

// Depth first, with a row's descendants searched before its next sibling: if folder A holds a
// "Music" and a top-level "Music" follows A, the one inside A is returned. ip_parent itself is not
// compared, so the invisible root can be passed.
QTreeWidgetItem* FindRowNamed(QTreeWidgetItem* ip_parent, const QString& i_name)
{
    for (int i = 0; i < ip_parent->childCount(); ++i) {
        QTreeWidgetItem* child = ip_parent->child(i);
        if (child->text(0) == i_name)
            return child;
        if (QTreeWidgetItem* found = FindRowNamed(child, i_name))
            return found;
    }
    return nullptr;
}

QString LocalPath(const QString& i_internal)
{
    // replace changes the string in place, hence the copy: "music\a.mp3" becomes "music/a.mp3".
    return QString(i_internal).replace('\\', '/');
}

} // namespace

namespace DownloaderSteps {

void Search(const QString& i_text)
{
    auto* box = searchForm->findChild<QComboBox*>("searchEdit");
    QLineEdit* edit = box->lineEdit();
    // keyClicks types into whatever is there, so the text of an earlier search has to go first.
    edit->clear();
    QTest::keyClicks(edit, i_text);
    QTest::keyClick(edit, Qt::Key_Return);
}

QTreeWidgetItem* WaitForResultRow(const QString& i_user, const QString& i_fileName, int i_timeoutMs)
{
    QTreeWidgetItem* row = nullptr;
    // Each poll looks the row up anew, so no pointer is carried over from a tree that changed
    // between two polls.
    const bool shown = QTest::qWaitFor([&] { return (row = FindFileRow(i_user, i_fileName)) != nullptr; }, i_timeoutMs);
    return shown ? row : nullptr;
}

Item ResultOfRow(QTreeWidgetItem* ip_row)
{
    // The lookup goes by the row's pointer and not by its text, so two rows that read the same
    // still lead to their own results.
    return d.GetType("search_result_node")->HasItem(Value(ip_row)).HasItem("search_result");
}

// The menu runs its own event loop: a zero timer, which fires inside that
// loop, picks the entry and closes the menu.
bool ChooseFromRowMenu(QTreeWidget* ip_tree, QTreeWidgetItem* ip_row, const QString& i_entry)
{
    FocusWidgetAndParents(ip_tree);
    ip_tree->scrollToItem(ip_row);
    // visualItemRect is in viewport coordinates and depends on the scroll position, so the scroll
    // comes first. The same point serves the click and, mapped to the screen, the context menu
    // event.
    const QPoint point = ip_tree->visualItemRect(ip_row).center();
    QTest::mouseClick(ip_tree->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            if (!chosen && action->text() == i_entry) {
                // Set before the trigger, whose slots run inside that call. The flag also keeps a
                // second entry with the same text from being triggered.
                chosen = true;
                action->trigger();
            }
        // Closing ends the menu's own event loop, also when no entry matched; without it sendEvent
        // below would not return.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, ip_tree->viewport()->mapToGlobal(point));
    QApplication::sendEvent(ip_tree->viewport(), &event);
    // When no menu opened, the timer may still be pending. It has to fire here, while the locals
    // it captured by reference exist; it then finds no popup and chosen stays false.
    QCoreApplication::processEvents();
    return chosen;
}

Item DownloadFromResults(const QString& i_user, QTreeWidgetItem* ip_row)
{
    const Item result = ResultOfRow(ip_row);
    // A row without a stored result never gets as far as the menu. The queued entry is afterwards
    // looked up by the name and folder of the stored result, not by the texts of the row.
    if (result.IsNull() || !ChooseFromRowMenu(ip_row->treeWidget(), ip_row, "Download File(s)"))
        return Item();
    return transferQueueManager->GetDownloadEntry(i_user, result["search_result_file_name"].AsStdString(),
                                                  result["search_result_file_folder"].AsStdString());
}

QTreeWidgetItem* BrowseToFolder(const QString& i_user, const QString& i_folderName, int i_timeoutMs)
{
    QTreeWidgetItem* userRow = FindUserRow(i_user);
    if (!userRow || !ChooseFromRowMenu(userRow->treeWidget(), userRow, "Browse user's files"))
        return nullptr;
    // Looked up once, right after the menu choice, so the view must exist by then. If it does not,
    // the wait below runs out and the result is null.
    ShareForm* view = FindShareView(i_user);
    QTreeWidgetItem* row = nullptr;
    // The rows are made, sorted and expanded over several turns before the
    // tree is shown; a click before then lands on nothing.
    const bool shown = QTest::qWaitFor(
        [&] {
            return view && !view->FolderTree()->isHidden() &&
                   (row = FindRowNamed(view->FolderTree()->invisibleRootItem(), i_folderName)) != nullptr;
        },
        i_timeoutMs);
    return shown ? row : nullptr;
}

QList<Item> DownloadsOf(const QString& i_user)
{
    QList<Item> entries;
    // The entries of all users are sorted first; picking out one user's keeps that order.
    for (const Item& entry : d.GetType("download_entry")->GetItems().SortNumericBy("download_order", true))
        if (entry["user"].AsString() == i_user)
            entries << entry;
    return entries;
}

QString Status(const Item& i_entry)
{
    return i_entry["download_entry_status"].AsString();
}

bool WaitForStatus(const Item& i_entry, const QString& i_status, int i_timeoutMs)
{
    const bool ended = QTest::qWaitFor(
        [&] {
            const QString status = Status(i_entry);
            // The three end statuses stop the wait even when another was asked for, so a denied
            // download does not use up the whole timeout.
            return status == i_status || status == "complete" || status == "local error" || status == "denied";
        },
        i_timeoutMs);
    // The wait also succeeds on an end status nobody asked for, so the status is compared once
    // more.
    return ended && Status(i_entry) == i_status;
}

QString ShownStatus(const QString& i_user, const QString& i_fileName)
{
    auto* list = transfersForm->findChild<QTreeWidget*>("downloadsList");
    // Testing the list in the loop condition makes a missing list end in the same null text as a
    // missing row.
    for (int u = 0; list && u < list->topLevelItemCount(); ++u) {
        QTreeWidgetItem* user = list->topLevelItem(u);
        for (int f = 0; user->text(0) == i_user && f < user->childCount(); ++f)
            for (int r = 0; r < user->child(f)->childCount(); ++r)
                if (user->child(f)->child(r)->text(kTransferFileColumn) == i_fileName)
                    return user->child(f)->child(r)->text(kTransferStatusColumn);
    }
    return QString();
}

QString CompletePath(const Item& i_entry)
{
    return LocalPath(transferQueueManager->GetDownloadTargetPath(i_entry, true));
}

QString PartialPath(const Item& i_entry)
{
    return LocalPath(transferQueueManager->GetDownloadTargetPath(i_entry, false));
}

QByteArray ReadFile(const QString& i_path)
{
    QFile file(i_path);
    // A file that cannot be opened and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray MakeFile(const QString& i_path, qint64 i_size, quint32 i_seed)
{
    QDir().mkpath(QFileInfo(i_path).path());
    // The size must fit in an int. The bytes start out uninitialized because the two steps below
    // write every one of them.
    QByteArray bytes(int(i_size), Qt::Uninitialized);
    QRandomGenerator random(i_seed);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), int(i_size / 4));
    // fillRange wrote whole 32-bit words; this adds the rest. For a size of 10 it filled two
    // words, bytes 0 to 7, and the loop writes bytes 8 and 9.
    for (qint64 tail = i_size / 4 * 4; tail < i_size; ++tail)
        bytes[int(tail)] = char(random.generate());
    QFile file(i_path);
    // A failed open or a short write gives an empty array, which for sizes above zero cannot be
    // mistaken for success.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != i_size)
        return QByteArray();
    return bytes;
}

} // namespace DownloaderSteps
