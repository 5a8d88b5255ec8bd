// The Browse tab's row of views and the share lists that reach them.
#include "SharesForm.h"

#include "ShareForm.h"
#include "UploadForm.h"
#include "ui_SharesForm.h"

#include "peers/PeerMessenger.h"
#include "shares/SharedFoldersManager.h"
#include "store/Settings.h"
#include "store/ShownName.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/TabFocus.h"

// Set by the constructor; the destructor clears it only if it still points to the form being
// destroyed.
SharesForm* sharesForm = nullptr;

namespace {

const char* const kBrowseIcon = ":/icons/browse_icon";

// The view a tab item names, or null.
template <class View>
View* BoundView(const Item& i_user, TypeName i_tabType)
{
    // The tab item's value is the view's address, so View must be the class bound under i_tabType,
    // as UploadForm is under "upload_share_tab".
    const Item tab = i_user.HasItem(i_tabType);
    return tab.IsNotNull() ? tab.AsPtr<View>() : nullptr;
}

// The views compare these action names as strings, for example in
// UploadForm::OnActionBarTriggered, so a rename has to be made on both sides.
void AddExpandActions(const QString& i_set)
{
    actionBar->AddSetAction(i_set, "expand_level", "Expand Level", kBrowseIcon, false);
    actionBar->AddSetAction(i_set, "collapse_all", "Collapse All", kBrowseIcon, false);
    actionBar->AddSetAction(i_set, "expand_all", "Expand All", kBrowseIcon, false);
}

} // namespace

SharesForm::SharesForm(QWidget* ip_parent) : QWidget(ip_parent), mp_ui(std::make_unique<Ui_SharesForm>())
{
    mp_ui->setupUi(this);
    mp_ui->verticalLayout->setContentsMargins(0, 0, 0, 0);
    sharesForm = this;
}

// The views go first, while the store still knows their bindings.
SharesForm::~SharesForm()
{
    // Deleting a page also takes it out of the tab widget, so the count drops and the next page
    // becomes number 0.
    while (mp_ui->tabControl->count() > 0)
        delete mp_ui->tabControl->widget(0);
    if (sharesForm == this)
        sharesForm = nullptr;
}

void SharesForm::Init()
{
    DeclareTypes();
    connect(mp_ui->tabControl, &QTabWidget::tabCloseRequested, this, &SharesForm::OnTabCloseRequested);
    DeclareActionSets();
    // The slot runs inside the emit, on the emitting thread; as it works on widgets, that has to
    // be the GUI thread.
    if (peerMessenger)
        connect(peerMessenger, &PeerMessenger::ShareListReceived, this, &SharesForm::OnShareListReceived,
                Qt::DirectConnection);
}

void SharesForm::DeclareTypes()
{
    Type* user = d.GetType("user");
    // One to one: a user has at most one view of each kind, which is why BoundView can look for a
    // single item.
    for (const char* tab : {"user_share_tab", "upload_share_tab"})
        user->RelateToType(d.NewType(tab, Primary, false, true), One, One, false);
    // The row destructors pass these two node type names to RemoveRowBinding, so the spelling must
    // match there.
    d.NewType("user_share_folder_node", Secondary, false, true)
        ->RelateToType(d.GetType("user_share_folder"), One, One, false);
    d.NewType("user_share_file_node", Secondary, false, true)
        ->RelateToType(d.GetType("user_share_file"), One, One, false);
}

void SharesForm::DeclareActionSets()
{
    if (!actionBar)
        return;
    AddExpandActions("share_folders");
    actionBar->AddSetAction("share_folders", "save_to_file", "Save To File", ":/icons/save_icon", false);
    actionBar->AddSetAction("share_folders", "rebrowse_user", "Re-Browse User", ":/icons/circular_arrow_icon", false);
    AddExpandActions("upload_folders");
}

// Does not look for an open view: both callers have dealt with that. The view is made before the
// request goes out, because OnShareListReceived drops a list that finds no view.
ShareForm* SharesForm::AddShareTab(const QString& i_user)
{
    auto* view = new ShareForm(i_user, this);
    mp_ui->tabControl->addTab(view, ShownName(i_user));
    if (peerMessenger)
        peerMessenger->GetUserSharedFiles(i_user);
    FocusWidgetAndParents(view);
    return view;
}

// An open view is only brought forward: no second request.
ShareForm* SharesForm::OpenShareBrowse(const QString& i_user)
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    if (ShareForm* view = BoundView<ShareForm>(user, "user_share_tab")) {
        FocusWidgetAndParents(view);
        return view;
    }
    return AddShareTab(i_user);
}

ShareForm* SharesForm::ReopenShareBrowse(const QString& i_user)
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    // The old view and its data must go before the new request: OnShareListReceived would
    // otherwise find the old "user_share" item and show that instead of the new list.
    if (ShareForm* old = BoundView<ShareForm>(user, "user_share_tab"))
        old->Delete();
    return AddShareTab(i_user);
}

// The folders the user may see but not take are always listed, marked private.
UploadForm* SharesForm::OpenUploadBrowse(const QString& i_user)
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    if (UploadForm* view = BoundView<UploadForm>(user, "upload_share_tab")) {
        FocusWidgetAndParents(view);
        return view;
    }
    auto* view = new UploadForm(i_user, this);
    mp_ui->tabControl->addTab(view, "Upload to " + ShownName(i_user));
    FileInfoMap shared;
    FileInfoMap visible;
    AttributeTranslationTable table;
    // Without a manager the maps stay empty, and the view opens with no folders.
    if (sharedFoldersManager)
        sharedFoldersManager->GetSharedFilesAsUserShare(i_user, shared, visible, table);
    // The item is not connected to the user here. OnShareListReceived looks for "user_share"
    // through the user, and that name stands for what the user shares, not for the own files
    // offered to them.
    const Item share = d.GetType("user_share")->NewItem();
    // Both calls fill the same item; the flag marks the second map's folders as private.
    CreateUserShareData(share, false, shared, table);
    CreateUserShareData(share, true, visible, table);
    // Must follow the filling: SetShare builds the folder rows at once from what the item holds.
    view->SetShare(share);
    FocusWidgetAndParents(view);
    return view;
}

// Other pages of the row are left alone.
void SharesForm::OnTabCloseRequested(int i_tabIndex)
{
    // An index out of range gives null, both casts then give null as well, and the call ends
    // without effect.
    QWidget* page = mp_ui->tabControl->widget(i_tabIndex);
    auto* shareView = qobject_cast<ShareForm*>(page);
    auto* uploadView = qobject_cast<UploadForm*>(page);
    if (!shareView && !uploadView)
        return;
    // removeTab does not delete the page, it only takes the tab away at once; an upload view
    // itself lives on until the event loop carries out its deleteLater.
    mp_ui->tabControl->removeTab(i_tabIndex);
    if (shareView)
        shareView->Delete();
    else
        uploadView->Delete();
}

void SharesForm::OnUserShare(QString i_user, FileInfoMap& i_share, FileInfoMap& i_privateShare,
                             AttributeTranslationTable& i_translationTable)
{
    // The maps are copied into a list of the kind the messenger delivers, so both sources share
    // one path from here on.
    auto list = std::make_shared<ReceivedShareList>();
    list->m_result = PayloadResult::Ok;
    list->m_share = i_share;
    list->m_privateShare = i_privateShare;
    list->m_table = i_translationTable;
    OnShareListReceived(i_user, std::move(list));
}

// Lists for users without an open share view leave nothing behind; a repeated
// list for an open view builds no second copy of the data. Whether the
// private part is shown is decided when the list arrives.
void SharesForm::OnShareListReceived(QString i_user, std::shared_ptr<const ReceivedShareList> ip_list)
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    ShareForm* view = BoundView<ShareForm>(user, "user_share_tab");
    if (!view)
        return;
    const Item share = user.HasItem("user_share");
    // The share already there wins and the new list is dropped; fresh data needs
    // ReopenShareBrowse, which discards the old share first.
    if (share.IsNotNull()) {
        view->SetShare(share);
        return;
    }
    view->TakeShareList(std::move(ip_list), Settings::IsYes("show_privately_shared_files_in_shares"));
}
