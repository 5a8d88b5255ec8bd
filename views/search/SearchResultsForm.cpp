/*
 * Turns search replies into tree rows bound to store nodes, filters them and sorts them after a
 * delay. AddUserSearchResults is the way in: it hands each result to AddSearchResult, which builds
 * either user, folder and file levels or a single flat row, depending on m_flatLayout. Grouped
 * rows are filtered together once the reply is in, flat ones as they are made. Rows are found
 * again through nodes that hold the row's address, so a later reply extends the rows of an earlier
 * one. The request must be read before the page can choose between wish options and related
 * searches.
 */
#include "SearchResultsForm.h"

#include "FilterHelpDialog.h"
#include "FilterParser.h"
#include "ResultCells.h"
#include "ResultRows.h"
#include "SearchResultListItem.h"
#include "WishListIcon.h"
#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/DelayedInvoker.h"
#include "store/GeneralFunctions.h"
#include "store/Settings.h"
#include "ui_SearchResultsForm.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/EventToolBar.h"
#include "ui_services/SettingValue.h"
#include "ui_services/ShownNameDelegate.h"
#include "ui_services/SizeManager.h"
#include "ui_services/TabFocus.h"

#include <QHeaderView>
#include <algorithm>
#include <utility>
#include <vector>

using ResultRows::NodeOf;
using ResultRows::RowOf;

namespace {

using Row = SearchResultListItem;

constexpr int kSortDelayMs = 1000;
constexpr int kCorrelationsWidth = 150;
const char* const kLockIcon = ":/icons/lock_icon";

// A new node item of the type, bound to the row by its address.
Item BindRow(TypeName i_type, QTreeWidgetItem* ip_row)
{
    return d.GetType(i_type)->NewItem(Value(ip_row));
}

// The one node item of the type connected to both items; null when either is.
Item NodeConnectedToBoth(const Item& i_a, const Item& i_b, TypeName i_type)
{
    // A null argument is answered here without a lookup, so callers can treat it like a pair that
    // has no node yet.
    return i_a.IsNull() || i_b.IsNull() ? Item() : d.GetItem(i_a, i_b, i_type);
}

// For optional links: a result without a user or folder still gets its node, merely without that
// connection.
void ConnectWhenPresent(const Item& i_node, const Item& i_other)
{
    if (i_other.IsNotNull())
        i_node.Connect(i_other);
}

bool IsYes(const Item& i_widget, TypeName i_type)
{
    // Anything but the exact text "yes" counts as off, "Yes" included.
    return i_widget.HasItem(i_type).AsString() == "yes";
}

// In the grouped layout the two rows differ: the lock goes on the file, the flag on its user. The
// flat layout passes the same row twice. A later file of that user that is not private does not
// reset the flag.
void MarkPrivate(QTreeWidgetItem* ip_fileRow, QTreeWidgetItem* ip_freeRow)
{
    ip_fileRow->setIcon(Row::FileColumn, QIcon(kLockIcon));
    ip_freeRow->setData(Row::FreeColumn, Qt::UserRole, true);
}

void WriteUserCells(QTreeWidgetItem* ip_row, const Item& i_results)
{
    ip_row->setText(Row::UserColumn, i_results.HasItem("user").AsString());
    ip_row->setText(Row::FreeColumn, ResultCells::FreeText(i_results));
    ip_row->setText(Row::SpeedColumn, ResultCells::SpeedText(i_results));
}

void WriteFileCells(QTreeWidgetItem* ip_row, const Item& i_result)
{
    ip_row->setText(Row::FileColumn, i_result.HasItem("search_result_file_name").AsString());
    ip_row->setText(Row::SizeColumn, ResultCells::SizeText(i_result));
    ip_row->setText(Row::AttributesColumn, SharedFoldersManager::GetFileItemDisplayString(i_result));
}

QString FolderText(const Item& i_result)
{
    return ReversePathname(i_result.HasItem("search_result_file_folder").AsString());
}

// Zero means that the row stays visible; both callers hide it on any other value.
int FilterAt(const QString& i_text, const FilterParser& i_filter, const Item& i_result)
{
    return i_filter.IsMatching(i_text, nullptr, i_result);
}

} // namespace

// The order of steps matters: the widgets exist only after setupUi, and the accessors reach them
// through mp_ui. The related-searches list starts hidden and is shown again only by
// PopulateCorrelations, which is not called here for a wish page.
SearchResultsForm::SearchResultsForm(unsigned int i_token, QWidget* ip_parent)
    : QWidget(ip_parent), mp_ui(new Ui_SearchResultsForm), m_token(i_token)
{
    mp_ui->setupUi(this);
    // With Qt's own sorting on, a row could move as soon as its cells are written, at the price of
    // a re-sort per insertion; Sort does the work in one go instead.
    searchResults()->setSortingEnabled(false);
    // Must precede the m_wishPage test and PopulateCorrelations, which looks up m_searchText. It
    // must also follow setupUi, since it sets the discard box of a wish page.
    ReadRequest();
    mp_ui->correlationsWidget->hide();
    mp_ui->correlationsWidget->setHeaderLabels({"related searches"});
    ShownNameDelegate::Install(searchResults());
    ShownNameDelegate::Install(mp_ui->correlationsWidget);
    // An ordinary page follows the server's related searches and hides the discard box; a wish
    // page keeps the box and does not listen for them. Without a server the list is still filled
    // once from the store.
    if (!m_wishPage) {
        PopulateCorrelations();
        if (gp_server)
            connect(gp_server, &Server::SearchCorrelations, this, &SearchResultsForm::OnSearchCorrelations);
        mp_ui->discardRepeatedResultsBox->hide();
    }
    SetUpLayout();
    connect(mp_ui->pushButton, &QPushButton::clicked, this, &SearchResultsForm::OnFilterHelpClicked);
    ConnectFilterBar();
    searchResults()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(searchResults(), &QTreeWidget::customContextMenuRequested, this,
            &SearchResultsForm::OnContextMenuRequested);
    connect(searchResults(), &QTreeWidget::itemDoubleClicked, this, &SearchResultsForm::OnResultDoubleClicked);
    Settings::Watch(this, "download_folders_on_double_click", &SearchResultsForm::OnDownloadFoldersOnDoubleClickToggled);
    // Applies the current value during construction, through the same handler that serves later
    // changes.
    OnDownloadFoldersOnDoubleClickToggled(Settings::Key("download_folders_on_double_click"));
}

SearchResultsForm::~SearchResultsForm()
{
    // Frees only the structure that holds the widget pointers; the widgets are children of the
    // page and go with it in the QWidget destructor.
    delete mp_ui;
}

// The search text and whether the token belongs to a wish.
void SearchResultsForm::ReadRequest()
{
    const Item request = d.GetType("search_request")->HasItem(Value(m_token));
    m_searchText = request.HasItem("search_request_text").AsString();
    const Item wish = request.HasItem("wish_list_item");
    m_wishPage = wish.IsNotNull();
    if (m_wishPage)
        SetUpWishPage(wish);
}

// The discard box follows the wish's flag both ways while the page lives.
void SearchResultsForm::SetUpWishPage(const Item& i_wish)
{
    mp_ui->discardRepeatedResultsBox->setChecked(i_wish.IsConnected("discard_repeated_results"));
    // Each direction has its own path from the wish to its flag: connecting the flag ticks the
    // box, disconnecting it clears the box.
    for (auto [relation, handler] :
         {std::pair{PathOnConnect, &SearchResultsForm::OnDiscardRepeatedResultsEnabled},
          std::pair{PathOnDisconnect, &SearchResultsForm::OnDiscardRepeatedResultsDisabled}}) {
        auto* root = new PathNode(i_wish);
        new PathNode(root, "discard_repeated_results", relation);
        d.AddPathEventHandler(root, new EventHandler<SearchResultsForm, Item>(this, handler));
    }
}

void SearchResultsForm::SetUpLayout()
{
    // Read during construction and kept in m_flatLayout, because rows of the two layouts have
    // different shapes and bindings and could not share a tree.
    m_flatLayout = SettingIsYes("use_old_style_search_results");
    QHeaderView* header = searchResults()->header();
    if (actionBar)
        actionBar->RegisterWidget(this, m_flatLayout ? "search_results_old" : "search_results");
    header->setSectionsClickable(m_flatLayout);
    // Only the flat layout lets a header click choose the order. A grouped page sorts by column 1,
    // descending, unless SetSortingParamters is called.
    if (m_flatLayout) {
        header->setSortIndicatorShown(true);
        connect(header, &QHeaderView::sectionClicked, this, &SearchResultsForm::OnSectionClicked);
    }
}

void SearchResultsForm::Init()
{
    RegisterWidgetForTabFocus(searchResults(), 2);
    FollowSavedFilters();
}

QTreeWidget* SearchResultsForm::searchResults() const
{
    return mp_ui->searchResultsTreeWidget;
}

QLineEdit* SearchResultsForm::filterEdit() const
{
    return mp_ui->filterEdit;
}

QTreeWidget* SearchResultsForm::CorrelationsWidget() const
{
    return mp_ui->correlationsWidget;
}

// A lookup by this page's address that creates nothing. The item has to exist before results
// arrive: without it UserRow finds no earlier row and makes a new one for every result.
Item SearchResultsForm::WidgetItem() const
{
    return d.GetType("search_results_widget")->HasItem(Value(this));
}

void SearchResultsForm::AddUserSearchResults(const Item& i_results)
{
    // The results of one reply share a user, so the row of the last one stands for all of them. It
    // stays null for an empty reply and in the flat layout, whose rows have been filtered by then.
    QTreeWidgetItem* userRow = nullptr;
    for (const Item& result : i_results.GetItems("search_result"))
        userRow = AddSearchResult(result);
    if (userRow) {
        FilterParser filter;
        filter.Parse(filterEdit()->text());
        FilterUserSubtree(userRow, filter);
    }
    // Has to follow the filtering, because it looks for a row that is still visible.
    RaiseWishListEventOnce();
    if (delayedInvoker)
        delayedInvoker->Invoke(this, SLOT(Sort()), kSortDelayMs);
}

// The arrival filter over the whole subtree of one user, one stage: the
// folder text as shown immediately followed by the file name.
void SearchResultsForm::FilterUserSubtree(QTreeWidgetItem* ip_userRow, const FilterParser& i_filter)
{
    bool anyFolderShown = false;
    for (int f = 0; f < ip_userRow->childCount(); ++f) {
        QTreeWidgetItem* folderRow = ip_userRow->child(f);
        const QString folder = folderRow->text(Row::FolderColumn);
        int shown = 0;
        for (int i = 0; i < folderRow->childCount(); ++i) {
            QTreeWidgetItem* fileRow = folderRow->child(i);
            const bool hidden = FilterAt(folder + fileRow->text(Row::FileColumn), i_filter, ResultRows::ResultOf(fileRow)) != 0;
            fileRow->setHidden(hidden);
            shown += hidden ? 0 : 1;
        }
        // With a minimum of 3, two matching files leave the folder hidden although their own rows
        // are not, and a third brings it out. A minimum of 0 still needs one match. One shown
        // folder is enough to show the user.
        const bool folderShown = shown > 0 && shown >= i_filter.MinFilesInFolder();
        folderRow->setHidden(!folderShown);
        anyFolderShown = anyFolderShown || folderShown;
    }
    ip_userRow->setHidden(!anyFolderShown);
}

// A wish page raises one "wishlist" event in its life, once a row shows.
void SearchResultsForm::RaiseWishListEventOnce()
{
    const Item widget = WidgetItem();
    const Item wish = widget.HasItem("wish_list_item");
    if (wish.IsNull() || widget.IsConnected("search_results_widget_alerted"))
        return;
    QTreeWidget* tree = searchResults();
    bool visible = false;
    for (int i = 0; i < tree->topLevelItemCount() && !visible; ++i)
        visible = !tree->topLevelItem(i)->isHidden();
    if (!visible)
        return;
    if (eventToolBar)
        eventToolBar->AddEvent(wish.AsString(), kWishListIcon, this, "", "wishlist", false);
    // This mark keeps the event from being raised twice. It is set only once a visible row was
    // found, so a reply that is filtered out entirely leaves the next one free to raise the event.
    // It is set even when there is no event tool bar.
    widget.Connect(d.GetType("search_results_widget_alerted")->GetGlobalNullItem());
}

// Null tells the caller that there is no user subtree left to filter.
QTreeWidgetItem* SearchResultsForm::AddSearchResult(const Item& i_result)
{
    if (m_flatLayout) {
        AddFlatResult(i_result);
        return nullptr;
    }
    return AddGroupedResult(WidgetItem(), i_result);
}

// The parents are found or made first, since a row is created inside its parent. The file row is
// made without looking for an earlier one, so a result passed in twice adds two rows.
QTreeWidgetItem* SearchResultsForm::AddGroupedResult(const Item& i_widget, const Item& i_result)
{
    const Item results = i_result.HasItem("search_results");
    QTreeWidgetItem* userRow = UserRow(i_widget, results);
    QTreeWidgetItem* folderRow = FolderRow(userRow, i_result.HasItem("search_result_file_folder"));
    auto* fileRow = new Row(folderRow);
    WriteFileCells(fileRow, i_result);
    // Applied with each file, so while the option is on, a user row collapsed by hand opens again
    // when that user's next file arrives.
    if (IsYes(i_widget, "expand_users"))
        userRow->setExpanded(true);
    if (IsYes(i_widget, "expand_folders"))
        folderRow->setExpanded(true);
    const Item node = BindRow("search_result_node", fileRow);
    node.Connect(i_result);
    ConnectWhenPresent(node, NodeOf("search_results_folder_node", folderRow));
    if (i_result.IsConnected("is_private"))
        MarkPrivate(fileRow, userRow);
    return userRow;
}

// The user's row under this page, made with its cells on the user's first reply.
QTreeWidgetItem* SearchResultsForm::UserRow(const Item& i_widget, const Item& i_results)
{
    const Item user = i_results.HasItem("user");
    // Both ends are needed, as the user alone could also have a row on another page. A known
    // user's cells stay as first written. A result without a user matches nothing and gets a new
    // user row.
    if (QTreeWidgetItem* row = RowOf(NodeConnectedToBoth(i_widget, user, "search_results_user_node")))
        return row;
    auto* row = new Row(searchResults());
    WriteUserCells(row, i_results);
    row->setTextAlignment(Row::FreeColumn, Qt::AlignHCenter);
    const Item node = BindRow("search_results_user_node", row);
    ConnectWhenPresent(node, i_widget);
    ConnectWhenPresent(node, user);
    return row;
}

QTreeWidgetItem* SearchResultsForm::FolderRow(QTreeWidgetItem* ip_userRow, const Item& i_folder)
{
    const Item userNode = NodeOf("search_results_user_node", ip_userRow);
    // The user's node takes part in the lookup, so a path that two users share gives two rows,
    // while the files of one user's folder gather under one.
    if (QTreeWidgetItem* row = RowOf(NodeConnectedToBoth(userNode, i_folder, "search_results_folder_node")))
        return row;
    auto* row = new Row(ip_userRow);
    row->setText(Row::FolderColumn, ReversePathname(i_folder.AsString()));
    const Item node = BindRow("search_results_folder_node", row);
    ConnectWhenPresent(node, userNode);
    ConnectWhenPresent(node, i_folder);
    return row;
}

// One row with every cell; the arrival filter tests the raw path, a
// backslash and the file name.
void SearchResultsForm::AddFlatResult(const Item& i_result)
{
    auto* row = new Row(searchResults());
    WriteUserCells(row, i_result.HasItem("search_results"));
    row->setText(Row::FolderColumn, FolderText(i_result));
    WriteFileCells(row, i_result);
    BindRow("search_result_node", row).Connect(i_result);
    FilterParser filter;
    filter.Parse(filterEdit()->text());
    // For the folder music\live and the file a.mp3 the filter sees music\live\a.mp3. This is the
    // stored path, not the reversed one in the folder column, so the tested text differs from that
    // of the grouped layout. The minimum of files per folder plays no part here.
    const QString text = i_result.HasItem("search_result_file_folder").AsString() + "\\" +
                         i_result.HasItem("search_result_file_name").AsString();
    row->setHidden(FilterAt(text, filter, i_result) != 0);
    if (i_result.IsConnected("is_private"))
        MarkPrivate(row, row);
}

// Tells the level by the node bound to the row: a user row is returned itself, a folder row gives
// its parent, and any other row its grandparent. A flat row has no parent and gives null.
QTreeWidgetItem* SearchResultsForm::GetNodeUserNode(QTreeWidgetItem* ip_row)
{
    if (NodeOf("search_results_user_node", ip_row).IsNotNull())
        return ip_row;
    if (NodeOf("search_results_folder_node", ip_row).IsNotNull())
        return ip_row->parent();
    QTreeWidgetItem* folder = ip_row->parent();
    return folder ? folder->parent() : nullptr;
}

bool SearchResultsForm::CompareSearchResults(const Item& i_a, const Item& i_b)
{
    const QString folderA = i_a.HasItem("search_result_file_folder").AsString();
    const QString folderB = i_b.HasItem("search_result_file_folder").AsString();
    // QString compares code units, so capitals come first: "Zoo" precedes "apple". Only equal
    // folders go on to the file name, and two equal pairs give false, as a strict ordering
    // requires.
    if (folderA != folderB)
        return folderA < folderB;
    return i_a.HasItem("search_result_file_name").AsString() < i_b.HasItem("search_result_file_name").AsString();
}

// Only stores the choice; the rows move at the next Sort.
void SearchResultsForm::SetSortingParamters(int i_column, Qt::SortOrder i_order)
{
    m_sortColumn = i_column;
    m_sortOrder = i_order;
}

// Sorts every level by the stored column and order; the tree's own sorting
// stays off, so rows that arrive later land at the end until the next sort.
void SearchResultsForm::Sort()
{
    QTreeWidget* tree = searchResults();
    // Updates are off until the sort is done, so the view does not paint intermediate states. The
    // keys are prepared for the very column that sortItems is about to compare.
    tree->setUpdatesEnabled(false);
    SearchResultListItem::PrepareSortKeys(tree, m_sortColumn);
    tree->sortItems(m_sortColumn, m_sortOrder);
    tree->setUpdatesEnabled(true);
}

void SearchResultsForm::OnFilterHelpClicked()
{
    FilterHelpDialog::ShowFor(this);
}

void SearchResultsForm::OnSectionClicked(int i_column)
{
    // QHeaderView moves its indicator before it emits sectionClicked, so the order read here is
    // already the new one; a second click on the same column thus reverses the rows.
    SetSortingParamters(i_column, searchResults()->header()->sortIndicatorOrder());
    Sort();
}

void SearchResultsForm::OnDownloadFoldersOnDoubleClickToggled(Item i_setting)
{
    // When a double click queues the files below a row, the tree must not expand or collapse that
    // row on the same click.
    searchResults()->setExpandsOnDoubleClick(i_setting.HasItem("global_value").AsString() != "yes");
}

void SearchResultsForm::OnDiscardRepeatedResultsEnabled(Item)
{
    // Setting a box to the state it already has emits no toggled signal in Qt, so a change that
    // began at the box itself ends here.
    mp_ui->discardRepeatedResultsBox->setChecked(true);
}

void SearchResultsForm::OnDiscardRepeatedResultsDisabled(Item)
{
    mp_ui->discardRepeatedResultsBox->setChecked(false);
}

void SearchResultsForm::OnSearchCorrelations(QString i_searchText)
{
    // The signal names a search text, not a page, so each listening page compares it with its own.
    // Pages with the same text are both refreshed.
    if (i_searchText == m_searchText)
        PopulateCorrelations();
}

// The related searches of this page's text, highest rank first; the list
// shows only when there are any.
void SearchResultsForm::PopulateCorrelations()
{
    QTreeWidget* list = CorrelationsWidget();
    // Emptied and hidden first, so that the early return below leaves no outdated entries on
    // screen.
    list->clear();
    list->hide();
    const Item text = d.GetType("search_request_text")->GetItem(Value(m_searchText));
    std::vector<std::pair<qint64, QString>> ranked;
    for (const Item& correlation : text.GetItems("search_correlation")) {
        const Item rank = correlation.HasItem("correlation_rank");
        // A correlation without a rank cannot be placed and is left out.
        if (rank.IsNotNull())
            ranked.emplace_back(rank.AsInt64(), correlation.HasItem("correlation_text").AsString());
    }
    if (ranked.empty())
        return;
    // Equal ranks keep the order in which the store lists them: 5, 9, 5 becomes 9, 5, 5 with the
    // earlier 5 still ahead.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& i_a, const auto& i_b) { return i_a.first > i_b.first; });
    for (const auto& entry : ranked)
        new QTreeWidgetItem(list, QStringList(entry.second));
    list->show();
    // The width the panes share now, so that the list gets exactly its 150.
    QSplitter* splitter = mp_ui->splitter;
    int total = 0;
    for (int size : splitter->sizes())
        total += size;
    // A sum of 150 or less would leave nothing for the results, as when the panes have no sizes
    // yet, so the page's width is taken instead. With panes of 800 in total the split becomes 650
    // and 150.
    if (total <= kCorrelationsWidth)
        total = width();
    const QList<int> sizes{total - kCorrelationsWidth, kCorrelationsWidth};
    splitter->setSizes(sizes);
    if (sizeManager)
        sizeManager->RegisterSplitter("correlations_splitter", splitter, sizes);
}

// Events are registered with the page as their owner, so showing it removes the wish-list event.
// The alerted mark stays, and later replies raise no new one.
void SearchResultsForm::showEvent(QShowEvent* ip_event)
{
    if (eventToolBar)
        eventToolBar->RemoveEvents(this);
    QWidget::showEvent(ip_event);
}
