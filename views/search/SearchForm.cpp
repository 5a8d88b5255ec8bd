/*
 * Starts searches and brings their replies to result tabs, with the store as the link between the
 * two. A search yields a token, and CreateSearchForm connects the request item of that token to
 * the item of a view; OnUserSearchResults later follows the same connection from the reply to the
 * view. Init has to run before the data is loaded, because it declares the item types, and
 * DataLoaded then fills the widgets from the store. Closing a tab removes the view's item first
 * and the view after it.
 */
#include "SearchForm.h"

#include "SearchResultsForm.h"
#include "SearchSchema.h"
#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/Clock.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "transfers/TransferQueueManager.h"
#include "ui_SearchForm.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/FocusWidget.h"
#include "ui_services/SettingValue.h"
#include "ui_services/SizeManager.h"
#include "ui_services/TabFocus.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cstring>
#include <QLineEdit>
#include <QTreeWidget>

SearchForm* searchForm = nullptr;

namespace {

constexpr int kHistorySize = 20;
constexpr int kWishListWidth = 200;
// OnEnteredRoom puts this before the room's name, OnLeftRoom searches with it and StartSearch cuts
// it off, so all three must use the same text.
const char* const kRoomTargetPrefix = "Room: ";
const QList<int> kColumnWidths{100, 40, 40, 150, 170, 70};
constexpr int kSpeedColumn = 2;
const QStringList kColumnLabels{"User", "Free", "K/s", "Folder", "File", "Size", "Attributes"};

const char* IconOf(SearchType i_type)
{
    switch (i_type) {
    case WishListSearch:
        return ":/icons/wishlist_icon";
    case UserListSearch:
        return ":/icons/users_icon";
    case RoomSearch:
        return ":/icons/room_icon";
    default:
        return ":/icons/search_icon";
    }
}

// The speed column fits a speed of five digits and a decimal: the width the
// tree's style gives a cell of that text in the tree's font.
int SpeedColumnWidth(const QTreeWidget* ip_tree)
{
    QStyleOptionViewItem cell;
    cell.initFrom(ip_tree);
    cell.features = QStyleOptionViewItem::HasDisplay;
    cell.text = QStringLiteral("99999.9");
    cell.font = ip_tree->font();
    return ip_tree->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), ip_tree).width();
}

void PrepareResultsTree(QTreeWidget* ip_tree)
{
    // The columns must exist before their widths are set, as the header ignores a width for a
    // column it does not have.
    ip_tree->setColumnCount(kColumnLabels.size());
    QHeaderView* header = ip_tree->header();
    header->setStretchLastSection(false);
    // There are six widths for seven columns: "Attributes" keeps the header's default width, and
    // it is not stretched either.
    for (int column = 0; column < kColumnWidths.size(); ++column)
        ip_tree->setColumnWidth(column, kColumnWidths[column]);
    // The measured width can only widen the column; a narrower measurement leaves the 40 pixels
    // set above.
    ip_tree->setColumnWidth(kSpeedColumn, std::max(ip_tree->columnWidth(kSpeedColumn), SpeedColumnWidth(ip_tree)));
    header->setSectionsMovable(false);
    ip_tree->setHeaderLabels(kColumnLabels);
    ip_tree->expandAll();
}

Item RequestOf(unsigned int i_token)
{
    return d.GetType("search_request")->HasItem(Value(i_token));
}

void RemoveRequestWithResults(const Item& i_request)
{
    // Works from the bottom up, because the results are reached through the reply and the replies
    // through the request.
    for (const Item& results : i_request.GetItems("search_results")) {
        results.GetItems("search_result").Remove();
        results.Remove();
    }
    i_request.Remove();
}

} // namespace

SearchForm::SearchForm(QWidget* ip_parent) : QWidget(ip_parent), mp_ui(new Ui_SearchForm)
{
    mp_ui->setupUi(this);
    searchForm = this;
    mp_ui->horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    connect(mp_ui->searchEdit->lineEdit(), &QLineEdit::returnPressed, this, &SearchForm::OnSearchEntered);
    connect(mp_ui->searchButton, &QPushButton::clicked, this, &SearchForm::OnSearchEntered);
}

SearchForm::~SearchForm()
{
    delete mp_ui;
    // The pointer is cleared only while it still names this form, so a form created later keeps
    // its place.
    if (searchForm == this)
        searchForm = nullptr;
}

void SearchForm::Init()
{
    if (sharedFoldersManager)
        connect(sharedFoldersManager, &SharedFoldersManager::SearchResults, this, &SearchForm::OnUserSearchResults);
    SearchSchema::DeclareResultsViewTypes();
    connect(mp_ui->searchTabControl, &QTabWidget::tabCloseRequested, this, &SearchForm::OnTabCloseRequested);
    if (actionBar)
        connect(actionBar, &ActionSetToolBar::ActionTriggered, this, &SearchForm::OnActionBarTriggered);
    DeclareActionSets();
    SearchSchema::DeclareWishListTypes();
    SetUpWishList();
    SearchSchema::DeclareDownloadSearchText();
    if (dataSaver)
        dataSaver->AddDataLoadedEventHandler(this);
    RegisterWidgetForTabFocus(mp_ui->searchEdit, 1);
    RegisterWidgetForTabFocus(mp_ui->wishList, 1);
    SearchSchema::DeclareSavedFilters();
    // StartSearch compares these two texts literally, so a change here has to be made there as
    // well.
    mp_ui->searchTargetBox->addItems({"All", "User List"});
    FollowRooms();
    mp_ui->tab->Init();
    // Queued calls copy their arguments by registered type, which a row pointer needs in order to
    // be passed to a queued slot.
    qRegisterMetaType<QTreeWidgetItem*>("QTreeWidgetItem*");
    FollowHistory();
    if (transferQueueManager)
        connect(transferQueueManager, &TransferQueueManager::DownloadAdded, this, &SearchForm::OnDownloadAdded);
}

void SearchForm::DeclareActionSets()
{
    if (!actionBar)
        return;
    const char* const search = ":/icons/search_icon";
    for (const auto& [id, text] : {std::pair{"order_by_available", "Order by Available"},
                                   std::pair{"order_by_fastest", "Order by Fastest"},
                                   std::pair{"expand_folders", "Expand Folders"},
                                   std::pair{"expand_users", "Expand Users"}})
        actionBar->AddSetAction("search_results", id, text, search, false);
    // Both sets share these three actions; the ordering and expanding actions above exist only in
    // "search_results".
    for (const char* set : {"search_results", "search_results_old"}) {
        actionBar->AddSetAction(set, "add_remove_wishlist", "Add to Wishlist", ":/icons/wishlist_icon", false);
        actionBar->AddSetAction(set, "reenter_search", "Re-enter Search", ":/icons/circular_arrow_icon", false);
        actionBar->AddSetAction(set, "stop_search", "Stop Search", ":/icons/stop_icon", false);
    }
    actionBar->AddSetAction("wish_list", "enable_all_wish_list_items", "Enable All Wish List Searches",
                            ":/icons/wishlist_icon", false);
    actionBar->AddSetAction("wish_list", "disable_all_wish_list_items", "Disable All Wish List Searches",
                            ":/icons/wishlist_icon", false);
}

// A room's target exists while the user is in the room.
void SearchForm::FollowRooms()
{
    // Each pass builds its own path from a room to its "in_room" item: one reports the connection
    // being made, the other its being broken.
    for (auto [relation, handler] : {std::pair{PathOnConnect, &SearchForm::OnEnteredRoom},
                                     std::pair{PathOnDisconnect, &SearchForm::OnLeftRoom}}) {
        auto* root = new PathNode(&d, "room");
        new PathNode(root, "in_room", relation);
        d.AddPathEventHandler(root, new EventHandler<SearchForm, Item>(this, handler));
    }
}

void SearchForm::FollowHistory()
{
    SearchSchema::DeclareHistory();
    // Listening to the store keeps the box in step with every removal of a record, including those
    // that RecordSearch makes itself.
    d.GetType("search_record")
        ->m_itemRemovedEvent.AddHandler(new EventHandler<SearchForm, Item>(this, &SearchForm::OnSearchRecordItemRemoved));
}

void SearchForm::DataLoaded()
{
    // The wish list gets a fixed share and the results the rest: a tab 900 pixels wide is split
    // into 700 and 200.
    const QList<int> sizes{mp_ui->wishListSearchesTab->width() - kWishListWidth, kWishListWidth};
    mp_ui->searchSplitter->setSizes(sizes);
    if (sizeManager)
        sizeManager->RegisterSplitter("wish_list_splitter", mp_ui->searchSplitter, sizes);
    ShowHistory();
    // Must follow the filling of the list, because an editable combo box takes over the text of
    // the first entry added to it.
    ClearSearchText();
    ShowWishList();
}

void SearchForm::ShowHistory()
{
    const ItemSet timed = d.GetType("search_record")->GetItems().Connected("search_time");
    for (const Item& record : timed.SortNumericBy("search_time", false))
        mp_ui->searchEdit->addItem(record.AsString());
}

void SearchForm::ClearSearchText()
{
    mp_ui->searchEdit->lineEdit()->clear();
}

void SearchForm::OnSearchEntered()
{
    const QString text = mp_ui->searchEdit->lineEdit()->text().trimmed();
    if (text.isEmpty())
        return;
    StartSearch(text, mp_ui->searchTargetBox->currentText());
    RecordSearch(text);
    // Comes last, because RecordSearch puts the text it found in the box back after changing the
    // list.
    ClearSearchText();
}

void SearchForm::StartSearch(const QString& i_text, const QString& i_target)
{
    if (!gp_server)
        return;
    // A target of no known form starts nothing. For "Room: jazz" the six characters of the prefix
    // are skipped and "jazz" is searched.
    if (i_target == "All")
        RunGlobalSearch(i_text);
    else if (i_target == "User List")
        CreateSearchForm(gp_server->SearchUserList(i_text), i_text, UserListSearch);
    else if (i_target.startsWith(kRoomTargetPrefix))
        CreateSearchForm(gp_server->SearchRoom(i_target.mid(int(strlen(kRoomTargetPrefix))), i_text), i_text,
                         RoomSearch);
}

// A search of everyone, with its related searches asked for.
void SearchForm::RunGlobalSearch(const QString& i_text)
{
    const unsigned int token = gp_server->FileSearch(i_text, QString());
    gp_server->GetSearchCorrelations(i_text);
    CreateSearchForm(token, i_text, GlobalSearch);
}

void SearchForm::RecordSearch(const QString& i_text)
{
    const QString text = i_text.trimmed();
    if (text.isEmpty())
        return;
    Type* records = d.GetType("search_record");
    // Removing an earlier record of the same text also takes it out of the box's list, so a
    // repeated search moves to the top instead of appearing twice.
    records->HasItem(Value(text)).Remove();
    // Taken before the new record is created, so that it is measured against the earlier records
    // only.
    const qint64 time = NextHistoryTime();
    const Item record = records->NewItem(Value(text));
    // Inserting an entry can change the edit line, so its text is saved here and restored after
    // the insertion.
    const QString typed = mp_ui->searchEdit->lineEdit()->text();
    mp_ui->searchEdit->insertItem(0, text);
    mp_ui->searchEdit->lineEdit()->setText(typed);
    record.Connect(d.GetType("search_time")->GetItem(Value(time)));
    ItemList oldestFirst = records->GetItems().SortNumericBy("search_time", true);
    // With a 21st record the front one, the oldest, goes; its removal event drops it from the
    // box's list too.
    while (int(oldestFirst.size()) > kHistorySize) {
        oldestFirst.front().Remove();
        oldestFirst.pop_front();
    }
}

// Now in milliseconds, but always after the newest record, so that a record
// made within the same millisecond is never taken for the oldest.
qint64 SearchForm::NextHistoryTime()
{
    qint64 time = Clock::Obj().CurrentMSecsSinceEpoch();
    // If the clock gives 1000 and the newest record has 1000, the result is 1001. A clock that was
    // set back is covered as well: with a newest record of 5000 the result is 5001.
    for (const Item& record : d.GetType("search_record")->GetItems())
        time = std::max(time, record.HasItem("search_time").AsInt64() + 1);
    return time;
}

// The box's list follows the records; what the user is typing stays.
void SearchForm::OnSearchRecordItemRemoved(Item i_record)
{
    // Case matters because "Jazz" and "jazz" are separate records, and only the removed one may
    // leave the list.
    const int index = mp_ui->searchEdit->findText(i_record.AsString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return;
    // Removing the current entry makes the box show another one, which would overwrite what is
    // being typed.
    const QString typed = mp_ui->searchEdit->lineEdit()->text();
    mp_ui->searchEdit->removeItem(index);
    mp_ui->searchEdit->lineEdit()->setText(typed);
}

void SearchForm::OnEnteredRoom(Item i_room)
{
    mp_ui->searchTargetBox->addItem(kRoomTargetPrefix + i_room.AsString());
}

void SearchForm::OnLeftRoom(Item i_room)
{
    // The whole target is compared, so leaving "rock" does not take away "rock music".
    const int index = mp_ui->searchTargetBox->findText(kRoomTargetPrefix + i_room.AsString(),
                                                       Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        mp_ui->searchTargetBox->removeItem(index);
}

void SearchForm::CreateSearchForm(unsigned int i_token, const QString& i_text, SearchType i_type)
{
    Item wish;
    if (i_type == WishListSearch) {
        // The wish may have been removed since its search was sent; then no tab is opened.
        wish = d.GetType("wish_list_item")->HasItem(Value(i_text));
        if (wish.IsNull())
            return;
        const Item openView = wish.HasItem("search_results_widget");
        // Connecting the new request to the open view lets one tab collect the replies to several
        // tokens, which is why closing a tab has to deal with a set of requests.
        if (openView.IsNotNull()) {
            RequestOf(i_token).Connect(openView);
            return;
        }
    }
    SearchResultsForm* view = NewResultsView(i_token, i_text, i_type);
    const Item widget = d.GetType("search_results_widget")->NewItem(Value(view));
    // RequestOf only looks the token up and creates nothing, so the request item must already be
    // in the store; without this connection no reply would reach the view.
    RequestOf(i_token).Connect(widget);
    if (wish.IsNotNull())
        widget.Connect(wish);
    PresetFilter(view, wish);
    SetViewActionTexts(view, i_type);
    // These starting states must agree with the "[on]" labels that SetViewActionTexts gives the
    // two expanding actions.
    widget.Connect(d.GetType("expand_folders")->GetItem(Value("yes")));
    widget.Connect(d.GetType("expand_users")->GetItem(Value("yes")));
    // Column 1 is "Free", which matches the label "Order by Available [on]".
    view->SetSortingParamters(1, Qt::DescendingOrder);
    // A wish's tab is opened by an arriving reply and not by the user, so it must not take the
    // focus or switch tabs.
    if (i_type != WishListSearch) {
        mp_ui->searchTabControl->setCurrentWidget(view);
        FocusWidget(view->searchResults());
    }
    if (sizeManager)
        sizeManager->RegisterTreeWidget("search_results", view->searchResults());
    view->Init();
    connect(view->CorrelationsWidget(), &QTreeWidget::itemClicked, this, &SearchForm::OnCorrelationClicked);
    connect(view->CorrelationsWidget(), &QTreeWidget::itemDoubleClicked, this, &SearchForm::OnCorrelationDoubleClicked);
}

SearchResultsForm* SearchForm::NewResultsView(unsigned int i_token, const QString& i_text, SearchType i_type)
{
    auto* view = new SearchResultsForm(i_token, this);
    PrepareResultsTree(view->searchResults());
    QTabWidget* tabs = i_type == WishListSearch ? mp_ui->wishListTabControl : mp_ui->searchTabControl;
    tabs->addTab(view, QIcon(IconOf(i_type)), i_text);
    return view;
}

// The wish's own filter first, the default filter only into an empty box.
void SearchForm::PresetFilter(SearchResultsForm* ip_view, const Item& i_wish)
{
    // A search without a wish passes a null item here, which has no filter text, so just the
    // default filter can apply.
    const Item wishFilter = i_wish.HasItem("wish_list_item_filter_text");
    if (wishFilter.IsNotNull())
        ip_view->filterEdit()->setText(wishFilter.AsString());
    // A wish whose own filter is empty also leaves the box empty and therefore gets the default.
    const QString defaultFilter = SettingValue("default_search_filter");
    if (!defaultFilter.isEmpty() && ip_view->filterEdit()->text().isEmpty())
        ip_view->filterEdit()->setText(defaultFilter);
}

void SearchForm::SetViewActionTexts(SearchResultsForm* ip_view, SearchType i_type)
{
    if (!actionBar)
        return;
    if (i_type == WishListSearch) {
        actionBar->SetWidgetActionText(ip_view, "add_remove_wishlist", "Remove from Wish List");
        actionBar->SetWidgetActionHidden(ip_view, "stop_search", true);
    }
    actionBar->SetWidgetActionText(ip_view, "order_by_available", "Order by Available [on]");
    actionBar->SetWidgetActionText(ip_view, "order_by_fastest", "Order by Fastest");
    actionBar->SetWidgetActionText(ip_view, "expand_folders", "Expand Folders [on]");
    actionBar->SetWidgetActionText(ip_view, "expand_users", "Expand Users [on]");
}

SearchResultsForm* SearchForm::GetCurrentSearchResultsForm() const
{
    QTabWidget* tabs = nullptr;
    // A widget on a hidden page counts as not visible, so while the whole form is hidden neither
    // control is chosen and the result is null.
    if (mp_ui->searchTabControl->isVisible())
        tabs = mp_ui->searchTabControl;
    else if (mp_ui->wishListTabControl->isVisible())
        tabs = mp_ui->wishListTabControl;
    // The cast gives null when the current page is of another class than a results view.
    return tabs ? qobject_cast<SearchResultsForm*>(tabs->currentWidget()) : nullptr;
}

// Each reply goes to its search's tab; a wish's first reply opens the wish's
// tab while the wish is enabled.
void SearchForm::OnUserSearchResults(Item i_results)
{
    const Item request = i_results.HasItem("search_request");
    // The enabled state is checked only while there is no view: a wish disabled later still
    // receives replies in its open tab.
    if (request.HasItem("search_results_widget").IsNull()) {
        if (request.HasItem("wish_list_item").IsNull())
            return;
        const QString text = request.HasItem("search_request_text").AsString();
        const Item wish = d.GetType("wish_list_item")->HasItem(Value(text));
        if (wish.IsNotNull() && wish.IsConnected("wish_list_item_enabled"))
            CreateSearchForm(request.AsUInt(), text, WishListSearch);
    }
    // Looked up again because CreateSearchForm may just have made the connection. For a disabled
    // or removed wish it is still null, and the reply is not shown.
    const Item widget = request.HasItem("search_results_widget");
    if (widget.IsNotNull())
        widget.AsPtr<SearchResultsForm>()->AddUserSearchResults(i_results);
}

// Closes the tab and forgets its searches and every result they brought;
// later replies for those tokens find no request and are dropped.
void SearchForm::OnTabCloseRequested(int i_index)
{
    // A page that is not a results view cannot be closed, as the cast gives null for it.
    auto* view = qobject_cast<SearchResultsForm*>(mp_ui->searchTabControl->widget(i_index));
    if (!view)
        return;
    const Item widget = d.GetType("search_results_widget")->HasItem(Value(view));
    if (widget.IsNull())
        return;
    // Collected before the widget item is removed, since the requests are reached through its
    // connections.
    const ItemSet requests = widget.GetItems("search_request");
    // The item holds the view's address, so it goes before the view is deleted and no lookup can
    // return a dead pointer.
    widget.Remove();
    mp_ui->searchTabControl->removeTab(i_index);
    // Taking a page out of a tab widget does not delete it, so the view has to be deleted here.
    delete view;
    for (const Item& request : requests)
        RemoveRequestWithResults(request);
}

// Marks with the download icon every row, in any tab, of the same user's
// result with the same folder and file name as the queued download.
void SearchForm::OnDownloadAdded(Item i_download)
{
    // Both names are only looked up: if either is unknown to the store, no result can carry it and
    // there is no row to mark.
    const Item folder =
        d.GetType("search_result_file_folder")->HasItem(Value(i_download.HasItem("remote_folder").AsStdString()));
    const Item name =
        d.GetType("search_result_file_name")->HasItem(Value(i_download.HasItem("file_name").AsStdString()));
    const Item user = i_download.HasItem("user");
    if (folder.IsNull() || name.IsNull() || user.IsNull())
        return;
    for (const Item& result : d.GetItems(folder, name, "search_result")) {
        // Different users can offer the same folder and file name, so the path alone does not
        // identify the result.
        if (result.HasItem("search_results").HasItem("user") != user)
            continue;
        const Item node = result.HasItem("search_result_node");
        // Column 4 is "File" in the list of column labels. A result without a node has no row to
        // mark.
        if (node.IsNotNull())
            node.AsPtr<QTreeWidgetItem>()->setIcon(4, QIcon(":/icons/download_icon"));
    }
}

void SearchForm::OnCorrelationClicked(QTreeWidgetItem* ip_row, int)
{
    // A click only fills the search box, so the text can be edited before it is searched.
    mp_ui->searchEdit->lineEdit()->setText(ip_row->text(0));
}

// Runs the related search as a search of everyone; the history stays as it is.
void SearchForm::OnCorrelationDoubleClicked(QTreeWidgetItem* ip_row, int)
{
    const QString text = ip_row->text(0);
    if (gp_server)
        RunGlobalSearch(text);
    // The first press of a double click already counts as a click and has put the text in the box,
    // so it is cleared again here.
    ClearSearchText();
}
