// The share view's road from a received list to a shown tree, over several
// event-loop turns: the list becomes items a folder at a time, the folders'
// names are read, sorted on a worker thread, and become rows a few at a
// time; the finished rows are shown at once.
#include "ShareForm.h"

#include "BrowsedShareBuilder.h"
#include "FolderTreeExpansion.h"
#include "ui_ShareForm.h"

#include "shares/SharedFoldersManager.h"
#include "ui_services/ActionSetToolBar.h"

#include <QApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <memory>
#include <numeric>

namespace {

// Folder names read, or folder rows made, by one step.
constexpr std::size_t kFoldersPerStep = 32;

} // namespace

// The share is connected to the user once it is complete, as a list built
// at once would be.
void ShareForm::TakeShareList(std::shared_ptr<const ReceivedShareList> ip_list, bool i_withPrivate)
{
    if (m_shareTaken || mp_builder)
        return;
    m_answered = true;
    mp_builder = std::make_unique<BrowsedShareBuilder>(std::move(ip_list), i_withPrivate);
    m_steps.Enqueue([this] {
        if (mp_builder->AddNext())
            return false;
        Item share = mp_builder->Share();
        mp_builder.reset();
        share += d.GetType("user")->GetItem(Value(m_user));
        SetShare(share);
        return true;
    });
}

// A view closed while its list is built leaves none of the list's items.
void ShareForm::DropUnfinishedShare()
{
    if (!mp_builder)
        return;
    SharedFoldersManager::RemoveShareItems(mp_builder->Share());
    mp_builder.reset();
}

// The rows and their bindings rely on the first share's items: a repeated
// list (the same item again) adds no row.
void ShareForm::SetShare(Item i_share)
{
    if (m_shareTaken)
        return;
    m_shareTaken = true;
    m_answered = true;
    mp_panel->SetShare(i_share);
    const ItemSet folders = i_share.GetItems("user_share_folder");
    if (folders.empty()) {
        mp_ui->messageBrowser->append("No files returned. The user is either not sharing any files, or is sharing "
                                      "all of their files privately.");
        RaiseBrowseEvent(mp_ui->messageBrowser);
        return;
    }
    d.GetType("user_share")
        ->m_itemRemovedEvent.AddHandler(new EventHandler<ShareForm, Item>(this, &ShareForm::OnUserShareItemRemoved));
    OrderFolders(folders);
}

// Folders in lower-cased name order, so that a parent's row exists before
// its children's; the final sort by name decides the order shown.
void ShareForm::OrderFolders(const ItemSet& i_folders)
{
    m_folders.clear();
    m_folders.reserve(i_folders.size());
    for (const Item& folder : i_folders)
        m_folders.push_back(folder);
    auto keys = std::make_shared<std::vector<QString>>();
    keys->reserve(m_folders.size());
    m_steps.Enqueue([this, keys] {
        for (std::size_t n = 0; n < kFoldersPerStep && keys->size() < m_folders.size(); ++n)
            keys->push_back(m_folders[keys->size()].HasItem("user_share_folder_name").AsString().toLower());
        if (keys->size() < m_folders.size())
            return false;
        SortInBackground(std::move(*keys));
        return true;
    });
}

// The sort touches only the keys; its order comes back to the view when the
// view is still there.
void ShareForm::SortInBackground(std::vector<QString> i_keys)
{
    const QPointer<ShareForm> view(this);
    auto keys = std::make_shared<const std::vector<QString>>(std::move(i_keys));
    QThreadPool::globalInstance()->start([view, keys] {
        std::vector<int> order(keys->size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int i_a, int i_b) { return (*keys)[i_a] < (*keys)[i_b]; });
        QMetaObject::invokeMethod(
            qApp, [view, order] {
                if (view)
                    view->OnFoldersOrdered(order);
            },
            Qt::QueuedConnection);
    });
}

// Nothing when the share went meanwhile.
void ShareForm::OnFoldersOrdered(const std::vector<int>& i_order)
{
    if (m_folders.size() != i_order.size() || mp_panel->Share().IsNull())
        return;
    std::vector<Item> ordered;
    ordered.reserve(i_order.size());
    for (int index : i_order)
        ordered.push_back(m_folders[std::size_t(index)]);
    m_folders = std::move(ordered);
    m_nextFolder = 0;
    m_steps.Enqueue([this] {
        for (std::size_t n = 0; n < kFoldersPerStep && m_nextFolder < m_folders.size(); ++n)
            mp_panel->AddFolderRow(m_folders[m_nextFolder++], true);
        if (m_nextFolder < m_folders.size())
            return false;
        m_folders.clear();
        ShowRows();
        return true;
    });
}

// The finished rows go into the tree, are sorted, expanded and shown in
// turns of their own, each of which costs a pass over every row; the tree
// stays hidden until the last. Sorting comes before expanding, since
// re-ordering an expanded tree lays it out whole again.
void ShareForm::ShowRows()
{
    m_steps.Enqueue([this] {
        mp_panel->FinishFolderRows();
        return true;
    });
    m_steps.Enqueue([this] {
        mp_ui->folderTree->sortByColumn(0, Qt::AscendingOrder);
        return true;
    });
    if (ShareTreePanel::ExpandsNewShares()) {
        auto expansion = std::make_shared<FolderTreeExpansion>(mp_ui->folderTree, mp_panel->DepthSum());
        m_steps.Enqueue([expansion] { return expansion->ExpandSome(); });
    }
    m_steps.Enqueue([this] {
        if (actionBar)
            connect(actionBar, &ActionSetToolBar::ActionTriggered, this, &ShareForm::OnActionBarTriggered);
        ShowTree();
        RaiseBrowseEvent(mp_ui->folderTree);
        connect(mp_ui->folderTree, &QTreeWidget::itemDoubleClicked, this, &ShareForm::OnFolderDoubleClicked);
        connect(mp_ui->fileList, &QTreeWidget::itemDoubleClicked, this, &ShareForm::OnFileDoubleClicked);
        return true;
    });
}
