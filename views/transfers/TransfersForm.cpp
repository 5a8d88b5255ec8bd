/*
 * Builds the form with the download and upload trees and ties it to the item store, the queue
 * manager, the action bar and the stored settings. The constructor makes the widgets and fills
 * m_downloads and m_uploads, which let shared code serve either list. Init declares the node types
 * and registers the handlers that fill the trees; DataLoaded later shows the stored settings and
 * only then connects the controls. On destruction the row bindings are removed while the trees
 * still exist.
 */
#include "TransfersForm.h"

#include "store/DataSaver.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "transfers/TransferQueueManager.h"
#include "ui_TransfersForm.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/ShownNameDelegate.h"
#include "ui_services/SizeManager.h"
#include "ui_services/TabFocus.h"

#include <QHeaderView>

TransfersForm* transfersForm = nullptr;

namespace {

// One width for each of the nine headings below; SetUpColumns indexes this by column, so a tree
// must not have more columns than there are widths.
const int kColumnWidths[] = {100, 125, 125, 100, 140, 80, 40, 90, 40};
const char* const kFolderIcon = ":/icons/folder_icon";
const char* const kUsersIcon = ":/icons/users_icon";
const char* const kWipeIcon = ":/icons/wipe_icon";

void SetUpColumns(QTreeWidget* ip_tree)
{
    static const QStringList headers = {"User", "Folder", "File", "Status", "Progress", "   ETA", "Kbs", "Size",
                                        "Place"};
    // Takes as many headings as the tree has columns, so a tree with eight would go without
    // "Place".
    ip_tree->setHeaderLabels(headers.mid(0, ip_tree->columnCount()));
    for (int column = 0; column < ip_tree->columnCount(); ++column)
        ip_tree->setColumnWidth(column, kColumnWidths[column]);
    ip_tree->header()->setSectionsMovable(false);
    ShownNameDelegate::Install(ip_tree);
}

} // namespace

TransfersForm::TransfersForm(QWidget* ip_parent) : QWidget(ip_parent), mp_ui(new Ui_TransfersForm)
{
    mp_ui->setupUi(this);
    transfersForm = this;
    SetUpColumns(mp_ui->downloadsList);
    SetUpColumns(mp_ui->uploadsList);
    // The last upload column keeps its set width instead of filling the rest of the view.
    mp_ui->uploadsList->header()->setStretchLastSection(false);
    // The values follow the member order of TransferListKind, and a swap between two of the
    // strings would still compile. The expand flags and the tally are passed by address, so shared
    // code sees each later change to them. The trees must exist by now, which is why this comes
    // after setupUi.
    m_downloads = {true,
                   mp_ui->downloadsList,
                   "download_entry",
                   "download_entry_status",
                   "download_list_user_node",
                   "download_list_folder_node",
                   "download_list_node",
                   "remote_folder",
                   "write_position",
                   "downloading",
                   &m_expandDownloadUsers,
                   &m_expandDownloadFolders,
                   &m_downloadTally};
    // The same roles for uploads: the folder type is that of the shared file, and the position is
    // how far the file has been read rather than written.
    m_uploads = {false,
                 mp_ui->uploadsList,
                 "upload_entry",
                 "upload_entry_status",
                 "upload_list_user_node",
                 "upload_list_folder_node",
                 "upload_list_node",
                 "shared_file_folder",
                 "read_position",
                 "uploading",
                 &m_expandUploadUsers,
                 &m_expandUploadFolders,
                 &m_uploadTally};
    ConnectLists();
    mp_ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    // The rows of controls may be cut off; they never hold the window wider.
    setMinimumSize(1, 1);
}

// The rows go with the trees; their bindings go first, so that no item
// names a deleted row.
TransfersForm::~TransfersForm()
{
    RemoveDataHandlers();
    RemoveRowBindings();
    // This frees only the structure of pointers. The widgets are children of the form and are
    // deleted by the base class afterwards.
    delete mp_ui;
    // Another form may have put itself in the global since, and its pointer must then stay.
    if (transfersForm == this)
        transfersForm = nullptr;
}

void TransfersForm::RemoveRowBindings()
{
    for (const TransferListKind* kind : {&m_downloads, &m_uploads}) {
        // The tally's keys are row addresses, which mean nothing once the trees are gone.
        kind->mp_tally->Clear();
        // From the bottom up: transfer nodes, then folder nodes, then user nodes. HasType allows
        // for a form whose node types were never declared because Init did not run.
        for (const char* type : {kind->mp_node, kind->mp_folderNode, kind->mp_userNode})
            if (Type* nodes = d.HasType(type))
                nodes->GetItems().Remove();
    }
}

// These connections need nothing but the widgets, so the constructor can make them; expanding and
// collapsing wait for Init, because their handlers look up node types.
void TransfersForm::ConnectLists()
{
    connect(mp_ui->downloadsList, &QTreeWidget::itemDoubleClicked, this,
            &TransfersForm::OnDownloadListItemDoubleClicked);
    connect(mp_ui->downloadsList, &TreeWidget::KeyPressed, this, &TransfersForm::OnKeyPressedInDownloadList);
    connect(mp_ui->uploadsList, &TreeWidget::KeyPressed, this, &TransfersForm::OnKeyPressedInUploadList);
    connect(mp_ui->downloadsList, &QWidget::customContextMenuRequested, this,
            &TransfersForm::OnDownloadsContextMenuRequested);
    connect(mp_ui->uploadsList, &QWidget::customContextMenuRequested, this,
            &TransfersForm::OnUploadsContextMenuRequested);
    connect(mp_ui->transfersTabControl, &QTabWidget::currentChanged, this, &TransfersForm::OnCurrentTabChanged);
}

// Must run after the queue manager has been made, since its signals are connected without a test
// for null; the data saver, the timers and the action bar may be missing.
void TransfersForm::Init()
{
    // These are the parts that AddEntryRow reads to place and fill a download's row: user and
    // folder give the parents, name and size the text.
    RegisterEntryPath("download_entry", {"user", "file_name", "file_size", "remote_folder"}, PathConnected,
                      &TransfersForm::OnDownloadEntryAdded);
    DeclareRowTypes(m_downloads);
    RegisterEntryPath("download_entry", {"download_entry_status"}, PathOnConnect,
                      &TransfersForm::OnDownloadEntryStatusChange);
    RegisterEntryPath("upload_entry", {"upload_entry_status"}, PathOnConnect,
                      &TransfersForm::OnUploadEntryStatusChange);
    connect(transferQueueManager, &TransferQueueManager::DownloadProgressed, this, &TransfersForm::OnDownloadProgress);
    connect(transferQueueManager, &TransferQueueManager::UploadProgressed, this, &TransfersForm::OnUploadProgress);
    // An upload needs just two parts, because its folder, name and size all come from the shared
    // file.
    RegisterEntryPath("upload_entry", {"user", "shared_file"}, PathConnected, &TransfersForm::OnUploadEntryAdded);
    DeclareRowTypes(m_uploads);
    // Holds back the listing of downloads until TransfersLoaded arrives, so that the restored ones
    // appear in queue order.
    m_transfersLoaded = false;
    connect(transferQueueManager, &TransferQueueManager::TransfersLoaded, this, &TransfersForm::OnTransfersLoaded);
    d.GetType("download_entry")
        ->m_itemRemovedEvent.AddHandler(
            new EventHandler<TransfersForm, Item>(this, &TransfersForm::OnDownloadEntryRemoved));
    d.GetType("upload_entry")
        ->m_itemRemovedEvent.AddHandler(
            new EventHandler<TransfersForm, Item>(this, &TransfersForm::OnUploadEntryRemoved));
    DeclareActionSets();
    RegisterUserPath(PathOnConnect, &TransfersForm::OnUserOnline);
    RegisterUserPath(PathOnDisconnect, &TransfersForm::OnUserOffline);
    RegisterEntryPath("download_entry", {"place_in_line"}, PathConnected, &TransfersForm::OnDownloadPlaceInLine);
    if (dataSaver)
        dataSaver->AddDataLoadedEventHandler(this);
    // Connected after both DeclareRowTypes calls, since the handlers search the node types of both
    // lists for the row. The casts give the two trees one common type for the loop.
    for (QTreeWidget* tree : {static_cast<QTreeWidget*>(mp_ui->downloadsList), static_cast<QTreeWidget*>(mp_ui->uploadsList)}) {
        connect(tree, &QTreeWidget::itemExpanded, this, &TransfersForm::OnItemExpanded);
        connect(tree, &QTreeWidget::itemCollapsed, this, &TransfersForm::OnItemCollapsed);
    }
    mp_ui->downloadsList->setFocus(Qt::OtherFocusReason);
    if (TimerManager* timers = TimerManager::Obj())
        connect(timers->everyHalfMinute, &QTimer::timeout, this, &TransfersForm::EveryHalfMinute);
    // The first runs inside the emit and the second only when control is back in the event loop,
    // so a completion has been noted before it is handled. In between the download may be removed,
    // and OnDownloadEntryRemoved then drops its pending note.
    connect(this, &TransfersForm::DownloadComplete, this, &TransfersForm::NoteCompletion);
    connect(this, &TransfersForm::DownloadComplete, this, &TransfersForm::OnDownloadComplete, Qt::QueuedConnection);
    RegisterWidgetForTabFocus(mp_ui->downloadsList, 1);
    RegisterWidgetForTabFocus(mp_ui->uploadsList, 1);
    DeclareAlertType();
    UpdateActiveTransferCounts();
}

void TransfersForm::RegisterEntryPath(TypeName i_entry, std::initializer_list<const char*> i_children,
                                      PathNodeRelation i_relation, void (TransfersForm::*i_handler)(Item))
{
    // Each child hangs directly below the root, so "user" and "shared_file" are two branches from
    // the entry and not a chain. The same relation applies to all the children of one call.
    auto* root = new PathNode(&d, i_entry);
    for (const char* child : i_children)
        new PathNode(root, child, i_relation);
    d.AddPathEventHandler(root, new EventHandler<TransfersForm, Item>(this, i_handler));
}

// Init calls this twice over the same path, once for the link to "is_online" being made and once
// for its being cut, which gives the two presence handlers.
void TransfersForm::RegisterUserPath(PathNodeRelation i_relation, void (TransfersForm::*i_handler)(Item))
{
    auto* root = new PathNode(&d, "user");
    new PathNode(root, "is_online", i_relation);
    d.AddPathEventHandler(root, new EventHandler<TransfersForm, Item>(this, i_handler));
}

// A user node and a transfer node bind one row each to their item; a folder
// node joins a user node, a folder and its transfer nodes.
void TransfersForm::DeclareRowTypes(const TransferListKind& i_kind)
{
    // Made in this order because each type is related to ones that must exist already. A user has
    // one user node per list, which can have many folder nodes; a folder node has many transfer
    // nodes, each tied to one entry.
    Type* userNode = d.NewType(i_kind.mp_userNode, Primary, false, true);
    userNode->RelateToType(d.GetType("user"), One, One, false);
    Type* folderNode = d.NewType(i_kind.mp_folderNode, Primary, false, true);
    folderNode->RelateToType(userNode, Many, One, false);
    // A folder can be linked to many folder nodes, one for each user with transfers in it.
    folderNode->RelateToType(d.GetType(i_kind.mp_folder), Many, One, false);
    Type* node = d.NewType(i_kind.mp_node, Primary, false, true);
    folderNode->RelateToType(node, One, Many, false);
    node->RelateToType(d.GetType(i_kind.mp_entry), One, One, false);
}

void TransfersForm::DeclareAlertType()
{
    Type* alert = d.NewType("complete_download_alert", Primary, true, true);
    // One alert at most belongs to a download, while a user or a remote folder can have many.
    alert->RelateToType(d.GetType("download_entry"), One, One, false);
    alert->RelateToType(d.GetType("user"), Many, One, false);
    alert->RelateToType(d.GetType("remote_folder"), Many, One, false);
}

void TransfersForm::DeclareActionSets()
{
    // Without an action bar the lists still work; they just have no actions there.
    if (!actionBar)
        return;
    actionBar->AddSetAction("downloads", "expand_download_folders", "Expand Folders", kFolderIcon, false);
    actionBar->AddSetAction("downloads", "expand_download_users", "Expand Users", kUsersIcon, false);
    actionBar->AddSetAction("downloads", "clear_complete_downloads", "Clear Complete", kWipeIcon, false);
    actionBar->AddSetAction("downloads", "open_download_folder", "Open Download Folder", kFolderIcon, false);
    actionBar->RegisterWidget(mp_ui->downloadsList, "downloads");
    // The state in brackets is fixed text, not read from the expand flag, so the flag's starting
    // value and this caption have to agree.
    actionBar->SetWidgetActionText(mp_ui->downloadsList, "expand_download_folders", "Expand Folders [on]");
    actionBar->SetWidgetActionText(mp_ui->downloadsList, "expand_download_users", "Expand Users [on]");
    actionBar->AddSetAction("uploads", "expand_upload_folders", "Expand Folders", kFolderIcon, false);
    actionBar->AddSetAction("uploads", "expand_upload_users", "Expand Users", kUsersIcon, false);
    actionBar->AddSetAction("uploads", "clear_complete_and_aborted_uploads", "Clear Complete and Aborted", kWipeIcon,
                            false);
    actionBar->AddSetAction("uploads", "finish_uploads_and_quit", "Finish Uploads and Quit [off]",
                            ":/icons/shutdown_icon", false);
    actionBar->RegisterWidget(mp_ui->uploadsList, "uploads");
    actionBar->SetWidgetActionText(mp_ui->uploadsList, "expand_upload_folders", "Expand Folders [on]");
    actionBar->SetWidgetActionText(mp_ui->uploadsList, "expand_upload_users", "Expand Users [on]");
    // One connection serves both sets, so the handler has to tell the actions apart by what the
    // signal carries.
    connect(actionBar, &ActionSetToolBar::ActionTriggered, this, &TransfersForm::OnActionBarTriggered);
}

// The stored values are shown before the controls are connected, so showing
// them writes nothing back.
void TransfersForm::DataLoaded()
{
    ShowStoredSettings();
    ConnectControls();
    if (sizeManager) {
        sizeManager->RegisterTreeWidget("download_list", mp_ui->downloadsList);
        sizeManager->RegisterTreeWidget("upload_list", mp_ui->uploadsList);
    }
}

// A box is only ever ticked here, never cleared.
void TransfersForm::ShowStoredSettings()
{
    // A setting that is missing or not a number reads as 0, which the spin box then brings into
    // its own range.
    mp_ui->uploadLimitSpinBox->setValue(Settings::Get("upload_speed_limit").toInt());
    mp_ui->uploadSlotsSpinBox->setValue(Settings::Get("upload_slots").toInt());
    // Whether a limit applies is stored apart from its value: a limit of 50 with its switch not at
    // "yes" shows 50 beside an empty box.
    const std::pair<QCheckBox*, const char*> boxes[] = {
        {mp_ui->uploadLimitCheckBox, "upload_speed_limit_enabled"},
        {mp_ui->downloadLimitCheckBox, "download_speed_limit_enabled"},
        {mp_ui->clearDownloadsCheckBox, "clear_complete_downloads"},
        {mp_ui->clearUploadsCheckBox, "clear_complete_aborted_uploads"},
    };
    mp_ui->downloadLimitSpinBox->setValue(Settings::Get("download_speed_limit").toInt());
    for (const auto& [box, key] : boxes)
        if (Settings::IsYes(key))
            box->setChecked(true);
}

void TransfersForm::ConnectControls()
{
    // The signal's type is spelled out because some Qt versions also have a valueChanged that
    // carries text, which would make the plain name ambiguous.
    const auto valueChanged = QOverload<int>::of(&QSpinBox::valueChanged);
    connect(mp_ui->uploadLimitSpinBox, valueChanged, this, &TransfersForm::OnUploadSpeedLimitSpinValueChanged);
    connect(mp_ui->downloadLimitSpinBox, valueChanged, this, &TransfersForm::OnDownloadSpeedLimitSpinValueChanged);
    connect(mp_ui->uploadSlotsSpinBox, valueChanged, this, &TransfersForm::OnUploadSlotsSpinValueChanged);
    // The limits need both connections: going from 0 to 50 in the spin box ticks this box, and the
    // box's own signal then switches the limit on.
    connect(mp_ui->uploadLimitCheckBox, &QCheckBox::stateChanged, this,
            &TransfersForm::OnUploadSpeedLimitCheckStateChanged);
    connect(mp_ui->downloadLimitCheckBox, &QCheckBox::stateChanged, this,
            &TransfersForm::OnDownloadSpeedLimitCheckStateChanged);
    connect(mp_ui->clearDownloadsCheckBox, &QCheckBox::stateChanged, this,
            &TransfersForm::OnClearDownloadsCheckStateChanged);
    connect(mp_ui->clearUploadsCheckBox, &QCheckBox::stateChanged, this,
            &TransfersForm::OnClearUploadsCheckStateChanged);
}

void TransfersForm::OnCurrentTabChanged(int)
{
}
