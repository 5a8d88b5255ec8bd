// The share view: construction, the folder tree of a received share and the
// file list of the current folder.
#include "ShareForm.h"

#include "SharedUserFolderWidgetItem.h"
#include "ui_ShareForm.h"

#include "peers/PeerMessenger.h"
#include "shares/SharedFoldersManager.h"
#include "store/GeneralFunctions.h"
#include "store/Settings.h"
#include "store/ToQString.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/DesktopServices.h"
#include "ui_services/EventToolBar.h"
#include "ui_services/WebSite.h"
#include "views/search/FilterHelpDialog.h"
#include "views/search/FilterParser.h"

#include <QHeaderView>
#include <QUrlQuery>
#include <algorithm>
#include <vector>

namespace {

const char* const kBrowseIcon = ":/icons/browse_icon";
const char* const kLockIcon = ":/icons/lock_icon";
const int kFileColumnWidth = 200;
const int kSizeColumnWidth = 70;

Item BoundItem(const char* i_nodeType, const QTreeWidgetItem* ip_row, TypeName i_boundType)
{
    if (!ip_row)
        return Item();
    return d.GetType(i_nodeType)->HasItem(Value(ip_row)).HasItem(i_boundType);
}

// Rows detached level by level and then deleted one at a time, so that a
// very deep tree never deletes itself recursively.
void DeleteRowsFlat(QTreeWidget* ip_tree)
{
    QList<QTreeWidgetItem*> rows = ip_tree->invisibleRootItem()->takeChildren();
    for (int i = 0; i < rows.size(); ++i)
        rows.append(rows[i]->takeChildren());
    qDeleteAll(rows);
}

QString PortTestLink()
{
    QUrl page = WebSitePage("porttest.php");
    QUrlQuery query;
    query.addQueryItem("port", QString::number(Settings::Get("listening_port").toInt()));
    page.setQuery(query);
    return page.toString(QUrl::FullyEncoded).toHtmlEscaped();
}

} // namespace

QString ShareSizeText(qint64 i_size)
{
    return i_size == 0 ? QString() : CommafyNumber(i_size);
}

Item FolderOfRow(const QTreeWidgetItem* ip_row)
{
    return BoundItem("user_share_folder_node", ip_row, "user_share_folder");
}

Item FileOfRow(const QTreeWidgetItem* ip_row)
{
    return BoundItem("user_share_file_node", ip_row, "user_share_file");
}

ShareForm::ShareForm(const QString& i_user, QWidget* ip_parent)
    : QWidget(ip_parent), mp_ui(std::make_unique<Ui_ShareForm>()), m_user(i_user)
{
    mp_ui->setupUi(this);
    SetUpTrees();
    if (actionBar) {
        actionBar->RegisterWidget(this, "share_folders");
        actionBar->RegisterWidget(mp_ui->fileList, "share_files");
    }
    d.GetType("user_share_tab")->GetItem(Value(this)) += d.GetType("user")->GetItem(Value(i_user));
    mp_ui->messageBrowser->append("Requesting file list...");
    if (peerMessenger)
        connect(peerMessenger, &PeerMessenger::ConnectionToUserFailed, this, &ShareForm::OnConnectionToUserFailed);
    connect(mp_ui->messageBrowser, &QTextBrowser::anchorClicked, this, &ShareForm::OnMessageLinkClicked);
    connect(mp_ui->folderTree, &QTreeWidget::currentItemChanged, this, &ShareForm::OnCurrentItemChanged);
    connect(mp_ui->filterEdit, &QLineEdit::textChanged, this, &ShareForm::OnFilterTextChanged);
    connect(mp_ui->filterHelpButton, &QPushButton::clicked, this, &ShareForm::OnFilterHelpClicked);
    mp_ui->folderTree->setContextMenuPolicy(Qt::CustomContextMenu);
    mp_ui->fileList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mp_ui->folderTree, &QTreeWidget::customContextMenuRequested, this,
            &ShareForm::OnFolderContextMenuRequested);
    connect(mp_ui->fileList, &QTreeWidget::customContextMenuRequested, this, &ShareForm::OnFileContextMenuRequested);
    m_sortingModel.SetColumnSortingNumeric(1);
    m_sortingModel.SetColumnSortingNumeric(2);
    Settings::Watch(this, "download_folders_on_double_click", &ShareForm::OnDownloadFoldersOnDoubleClickToggled);
    OnDownloadFoldersOnDoubleClickToggled(Settings::Key("download_folders_on_double_click"));
}

// The rows go before the widgets, each taking its binding with it; a view
// deleted without Delete() (at shutdown) also drops its tab binding.
ShareForm::~ShareForm()
{
    ClearFileList();
    DeleteRowsFlat(mp_ui->folderTree);
    if (::Type* tabs = d.HasType("user_share_tab")) {
        const Item tab = tabs->HasItem(Value(this));
        if (tab.IsNotNull())
            tab.Remove();
    }
}

void ShareForm::SetUpTrees()
{
    for (QWidget* widget : std::initializer_list<QWidget*>{mp_ui->folderTree, mp_ui->fileList, mp_ui->filterEdit,
                                                           mp_ui->filterHelpButton})
        widget->hide();
    QTreeWidget* files = mp_ui->fileList;
    files->setSortingEnabled(true);
    files->sortByColumn(0, Qt::AscendingOrder);
    files->setColumnWidth(0, kFileColumnWidth);
    files->setColumnWidth(1, kSizeColumnWidth);
    files->header()->setStretchLastSection(true);
}

QTreeWidget* ShareForm::FolderTree() const
{
    return mp_ui->folderTree;
}

QTreeWidget* ShareForm::FileList() const
{
    return mp_ui->fileList;
}

QTextBrowser* ShareForm::MessageBrowser() const
{
    return mp_ui->messageBrowser;
}

QLineEdit* ShareForm::FilterEdit() const
{
    return mp_ui->filterEdit;
}

// The rows and their bindings rely on the first share's items: a repeated
// list (the same item again) adds no row.
void ShareForm::SetShare(Item i_share)
{
    if (m_shareTaken)
        return;
    m_shareTaken = true;
    m_answered = true;
    m_share = i_share;
    const ItemSet folders = i_share.GetItems("user_share_folder");
    if (folders.empty()) {
        mp_ui->messageBrowser->append("No files returned. The user is either not sharing any files, or is sharing "
                                      "all of their files privately.");
        RaiseBrowseEvent(mp_ui->messageBrowser);
        return;
    }
    BuildFolderRows(folders);
    if (actionBar)
        connect(actionBar, &ActionSetToolBar::ActionTriggered, this, &ShareForm::OnActionBarTriggered);
    m_expandLevel = 0;
    d.GetType("user_share")
        ->m_itemRemovedEvent.AddHandler(new EventHandler<ShareForm, Item>(this, &ShareForm::OnUserShareItemRemoved));
    ShowTree();
    RaiseBrowseEvent(mp_ui->folderTree);
    connect(mp_ui->folderTree, &QTreeWidget::itemDoubleClicked, this, &ShareForm::OnFolderDoubleClicked);
    connect(mp_ui->fileList, &QTreeWidget::itemDoubleClicked, this, &ShareForm::OnFileDoubleClicked);
    mp_ui->folderTree->sortByColumn(0, Qt::AscendingOrder);
}

// Folders in lower-cased name order, so a parent's row exists before its
// children's; the rows are built apart from the tree and added at once.
void ShareForm::BuildFolderRows(const ItemSet& i_folders)
{
    std::vector<std::pair<QString, Item>> sorted;
    sorted.reserve(i_folders.size());
    for (const Item& folder : i_folders)
        sorted.emplace_back(folder.HasItem("user_share_folder_name").AsString().toLower(), folder);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& i_a, const auto& i_b) { return i_a.first < i_b.first; });
    m_deepestDepth = 0;
    mp_ui->folderTree->setUpdatesEnabled(false);
    Type* nodes = d.GetType("user_share_folder_node");
    const QIcon lock(kLockIcon);
    QList<QTreeWidgetItem*> topLevel;
    for (const auto& entry : sorted) {
        const Item& folder = entry.second;
        const std::string path = folder.HasItem("user_share_folder_name").AsStdString();
        auto* parent = static_cast<SharedUserFolderWidgetItem*>(ParentRow(path));
        const int depth = parent ? parent->Depth() + 1 : 0;
        m_deepestDepth = std::max(m_deepestDepth, depth);
        auto* row = new SharedUserFolderWidgetItem(folder.IsConnected("is_private"), depth);
        row->setText(0, ToQString(GetFileName(path)));
        nodes->GetItem(Value(static_cast<QTreeWidgetItem*>(row))) += folder;
        if (row->IsPrivate())
            row->setIcon(0, lock);
        if (parent)
            parent->addChild(row);
        else
            topLevel.append(row);
    }
    mp_ui->folderTree->addTopLevelItems(topLevel);
    if (Settings::IsYes("expand_new_shares"))
        mp_ui->folderTree->expandAll();
    mp_ui->folderTree->setUpdatesEnabled(true);
}

// The row of the parent path's folder on the shown share; null when the
// path has no parent, or the parent is no folder of the share or has no row.
QTreeWidgetItem* ShareForm::ParentRow(const std::string& i_path) const
{
    const std::string parentPath = GetParentFolder(i_path);
    if (parentPath == i_path)
        return nullptr;
    const Item name = d.GetType("user_share_folder_name")->HasItem(Value(parentPath));
    if (name.IsNull())
        return nullptr;
    const Item parent = name.GetItems("user_share_folder").Connected(m_share);
    const Item node = parent.HasItem("user_share_folder_node");
    return node.IsNotNull() ? node.AsPtr<QTreeWidgetItem>() : nullptr;
}

void ShareForm::ShowTree()
{
    mp_ui->messageBrowser->hide();
    for (QWidget* widget : std::initializer_list<QWidget*>{mp_ui->folderTree, mp_ui->fileList, mp_ui->filterEdit,
                                                           mp_ui->filterHelpButton})
        widget->show();
}

void ShareForm::RaiseBrowseEvent(QWidget* ip_widget)
{
    if (eventToolBar)
        eventToolBar->AddEvent(m_user, kBrowseIcon, ip_widget, "", "browse", false);
}

void ShareForm::OnUserShareItemRemoved(Item i_share)
{
    if (i_share == m_share)
        m_share = Item();
}

// Each row takes its binding with it.
void ShareForm::ClearFileList()
{
    mp_ui->fileList->clear();
}

void ShareForm::OnCurrentItemChanged(QTreeWidgetItem* ip_current, QTreeWidgetItem*)
{
    FillFileList(ip_current);
}

// Words found in the names of the current folder and the folders above it
// need not occur in a file's name.
void ShareForm::FillFileList(QTreeWidgetItem* ip_current)
{
    ClearFileList();
    const Item folder = FolderOfRow(ip_current);
    if (folder.IsNull())
        return;
    FilterParser filter;
    filter.Parse(mp_ui->filterEdit->text());
    for (const QTreeWidgetItem* row = ip_current; row; row = row->parent()) {
        FilterParser residual;
        filter.IsMatching(row->text(0), &residual, Item());
        filter = residual;
    }
    mp_ui->fileList->setSortingEnabled(false);
    for (const Item& file : folder.GetItems("user_share_file"))
        if (filter.IsMatching(file.HasItem("user_share_file_name").AsString(), nullptr, file) == 0)
            AddFileRow(file);
    mp_ui->fileList->setSortingEnabled(true);
}

void ShareForm::AddFileRow(const Item& i_file)
{
    auto* row = new SharedUserFileWidgetItem(mp_ui->fileList);
    row->setText(0, i_file.HasItem("user_share_file_name").AsString());
    row->setText(1, ShareSizeText(i_file.HasItem("file_size").AsInt64()));
    row->setText(2, SharedFoldersManager::GetFileItemDisplayString(i_file));
    row->SetSortingModel(&m_sortingModel);
    d.GetType("user_share_file_node")->GetItem(Value(static_cast<QTreeWidgetItem*>(row))) += i_file;
}

void ShareForm::OnFilterHelpClicked()
{
    FilterHelpDialog::ShowFor(this);
}

// Reported once, and only while nothing was shown: other users and file or
// distributed connections are not this view's concern.
void ShareForm::OnConnectionToUserFailed(QString i_user, QString i_connectionType)
{
    if (m_answered || i_user != m_user || i_connectionType != "P")
        return;
    m_answered = true;
    mp_ui->messageBrowser->append(
        QString("A connection could not be successfully formed to the user. If this is happening to you a lot, "
                "<a href=\"%1\">Check here</a> to make sure that your port is open.")
            .arg(PortTestLink()));
    RaiseBrowseEvent(mp_ui->messageBrowser);
}

void ShareForm::OnMessageLinkClicked(const QUrl& i_url)
{
    OpenWebLink(i_url);
}

void ShareForm::OnDownloadFoldersOnDoubleClickToggled(Item i_setting)
{
    mp_ui->folderTree->setExpandsOnDoubleClick(i_setting.HasItem("global_value").AsString() != "yes");
}

void ShareForm::showEvent(QShowEvent* ip_event)
{
    QWidget::showEvent(ip_event);
    if (eventToolBar)
        eventToolBar->RemoveEvents(mp_ui->folderTree);
}

// The share's items and the tab binding go now, the widget from the event loop.
void ShareForm::Delete()
{
    m_share = Item();
    SharedFoldersManager::RemoveShareItems(d.GetType("user")->HasItem(Value(m_user)).HasItem("user_share"));
    const Item tab = d.GetType("user_share_tab")->HasItem(Value(this));
    if (tab.IsNotNull())
        tab.Remove();
    deleteLater();
}
