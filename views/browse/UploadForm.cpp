// The upload view: construction, the folder tree of the own share as one
// user may see it, the file list, the filter and closing.
#include "UploadForm.h"

#include "ui_UploadForm.h"

#include "shares/SharedFoldersManager.h"
#include "ui_services/ActionSetToolBar.h"
#include "views/search/FilterHelpDialog.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// Full names compared as raw bytes: upper-case before lower-case, a name
// before the longer names it begins, so every parent comes before its children.
std::vector<Item> InByteOrder(const ItemSet& i_folders)
{
    std::vector<std::pair<std::string, Item>> named;
    named.reserve(i_folders.size());
    for (const Item& folder : i_folders)
        named.emplace_back(folder.HasItem("user_share_folder_name").AsStdString(), folder);
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& i_a, const auto& i_b) { return i_a.first < i_b.first; });
    std::vector<Item> ordered;
    ordered.reserve(named.size());
    for (auto& entry : named)
        ordered.push_back(std::move(entry.second));
    return ordered;
}

} // namespace

UploadForm::UploadForm(const QString& i_user, QWidget* ip_parent)
    : QWidget(ip_parent), mp_ui(std::make_unique<Ui_UploadForm>()), m_user(i_user)
{
    mp_ui->setupUi(this);
    mp_panel = std::make_unique<ShareTreePanel>(this, mp_ui->folderTree, mp_ui->fileList, mp_ui->filterEdit);
    for (QWidget* widget : std::initializer_list<QWidget*>{mp_ui->folderTree, mp_ui->fileList, mp_ui->filterEdit,
                                                           mp_ui->filterHelpButton})
        widget->hide();
    mp_panel->SetUpFileList();
    mp_ui->folderTree->setHeaderLabel("Folder");
    if (actionBar)
        actionBar->RegisterWidget(this, "upload_folders");
    d.GetType("upload_share_tab")->GetItem(Value(this)) += d.GetType("user")->GetItem(Value(i_user));
    connect(mp_ui->folderTree, &QTreeWidget::currentItemChanged, this, &UploadForm::OnCurrentItemChanged);
    connect(mp_ui->filterEdit, &QLineEdit::textChanged, this, &UploadForm::OnFilterTextChanged);
    connect(mp_ui->filterHelpButton, &QPushButton::clicked, this, &UploadForm::OnFilterHelpClicked);
    mp_ui->folderTree->setContextMenuPolicy(Qt::CustomContextMenu);
    mp_ui->fileList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mp_ui->folderTree, &QTreeWidget::customContextMenuRequested, this,
            &UploadForm::OnFolderContextMenuRequested);
    connect(mp_ui->fileList, &QTreeWidget::customContextMenuRequested, this, &UploadForm::OnFileContextMenuRequested);
}

// At exit the view goes without Delete(): the rows take their bindings with
// them while the store still knows them, and the tab binding goes too.
UploadForm::~UploadForm()
{
    mp_panel->DeleteRows();
    RemoveBinding();
}

Item UploadForm::Share() const
{
    return mp_panel->Share();
}

QTreeWidget* UploadForm::FolderTree() const
{
    return mp_ui->folderTree;
}

QTreeWidget* UploadForm::FileList() const
{
    return mp_ui->fileList;
}

QLineEdit* UploadForm::FilterEdit() const
{
    return mp_ui->filterEdit;
}

// No row is made current: the file list stays empty until a folder is chosen.
void UploadForm::SetShare(Item i_share)
{
    mp_panel->SetShare(i_share);
    mp_panel->BuildFolderRows(InByteOrder(i_share.GetItems("user_share_folder")), false);
    if (actionBar)
        connect(actionBar, &ActionSetToolBar::ActionTriggered, this, &UploadForm::OnActionBarTriggered);
    ShowTree();
    connect(mp_ui->folderTree, &QTreeWidget::itemDoubleClicked, this, &UploadForm::OnFolderDoubleClicked);
    connect(mp_ui->fileList, &QTreeWidget::itemDoubleClicked, this, &UploadForm::OnFileDoubleClicked);
}

void UploadForm::ShowTree()
{
    for (QWidget* widget : std::initializer_list<QWidget*>{mp_ui->folderTree, mp_ui->fileList, mp_ui->filterEdit,
                                                           mp_ui->filterHelpButton})
        widget->show();
}

void UploadForm::OnCurrentItemChanged(QTreeWidgetItem* ip_current, QTreeWidgetItem*)
{
    mp_panel->FillFileList(ip_current);
}

void UploadForm::OnFilterTextChanged(QString i_text)
{
    mp_panel->ApplyFilter(i_text);
}

bool UploadForm::FilterFolderNode(QTreeWidgetItem* ip_row, const FilterParser& i_filter)
{
    return mp_panel->FilterFolderNode(ip_row, i_filter);
}

void UploadForm::OnFilterHelpClicked()
{
    FilterHelpDialog::ShowFor(this);
}

// The rows go first with their bindings, then the share's folders, files and
// values; the store's clean-up takes what is left unconnected.
void UploadForm::Delete()
{
    RemoveBinding();
    mp_panel->DeleteRows();
    SharedFoldersManager::RemoveShareItems(mp_panel->Share());
    mp_panel->SetShare(Item());
    d.RemoveDisconnectedItems();
    deleteLater();
}

void UploadForm::RemoveBinding()
{
    ::Type* tabs = d.HasType("upload_share_tab");
    const Item tab = tabs ? tabs->HasItem(Value(this)) : Item();
    if (tab.IsNotNull())
        tab.Remove();
}
