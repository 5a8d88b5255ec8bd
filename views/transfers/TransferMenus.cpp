// The context menus of the two transfer lists: what the selected rows stand
// for, the transfer entries over those transfers, and the user's menu when
// they all belong to one user.
#include "DownloadMenuOptions.h"
#include "TransferListKind.h"
#include "TransfersForm.h"
#include "UploadMenuOptions.h"

#include "ui_TransfersForm.h"
#include "views/users/UserMenuOptions.h"

#include <QMenu>
#include <QSet>
#include <memory>

namespace {

// The transfers and the distinct users that a right-click is about.
struct MenuSubject {
    ItemSet m_entries;
    QSet<QString> m_users;
};

using UserRowOf = QTreeWidgetItem* (TransfersForm::*)(QTreeWidgetItem*) const;
using EntriesOf = ItemSet (TransfersForm::*)(QTreeWidgetItem*) const;

// With one row selected, everything at or below it counts; with several,
// only rows that stand for a single transfer do, so that a selection of
// whole users or folders does not act on all their transfers at once.
MenuSubject Collect(const TransfersForm& i_form, const QList<QTreeWidgetItem*>& i_rows, const char* i_userNode,
                    UserRowOf i_userRowOf, EntriesOf i_entriesOf)
{
    MenuSubject subject;
    for (QTreeWidgetItem* row : i_rows) {
        const Item userNode = TransferList::NodeOf(i_userNode, (i_form.*i_userRowOf)(row));
        if (userNode.IsNotNull())
            subject.m_users.insert(userNode.HasItem("user").AsString());
        const ItemSet entries = (i_form.*i_entriesOf)(row);
        if (i_rows.size() == 1 || entries.size() < 2)
            subject.m_entries.Add(entries);
    }
    return subject;
}

// Runs the menu of the options over the selected rows' transfers and, for
// one user, that user's entries. Nothing is shown for an empty selection,
// nor when the menu would have no entry at all.
template <class Options>
void RunMenu(const TransfersForm& i_form, QTreeWidget* ip_tree, QPoint i_point, const char* i_userNode,
             UserRowOf i_userRowOf, EntriesOf i_entriesOf)
{
    const QList<QTreeWidgetItem*> rows = ip_tree->selectedItems();
    if (rows.isEmpty())
        return;
    const MenuSubject subject = Collect(i_form, rows, i_userNode, i_userRowOf, i_entriesOf);
    QMenu menu;
    Options options(&menu, subject.m_entries, nullptr);
    std::unique_ptr<UserMenuOptions> user;
    if (subject.m_users.size() == 1)
        user = std::make_unique<UserMenuOptions>(&menu, *subject.m_users.begin(), nullptr);
    if (!menu.isEmpty())
        menu.exec(ip_tree->viewport()->mapToGlobal(i_point));
}

} // namespace

void TransfersForm::OnDownloadsContextMenuRequested(QPoint i_point)
{
    RunMenu<DownloadMenuOptions>(*this, mp_ui->downloadsList, i_point, m_downloads.mp_userNode,
                                 &TransfersForm::GetDownloadNodeUserNode, &TransfersForm::GetNodeDownloadEntryItems);
}

void TransfersForm::OnUploadsContextMenuRequested(QPoint i_point)
{
    RunMenu<UploadMenuOptions>(*this, mp_ui->uploadsList, i_point, m_uploads.mp_userNode,
                               &TransfersForm::GetUploadNodeUserNode, &TransfersForm::GetNodeUploadEntryItems);
}
