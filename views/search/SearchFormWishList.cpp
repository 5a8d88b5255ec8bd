// The wish list of the Search tab: one row per wish with a check box that
// enables its timed searches and its text, edited in place; the row menu;
// and the wish results tabs' closing.
#include "SearchForm.h"
#include "SearchResultsForm.h"
#include "WishListIcon.h"
#include "server/Server.h"
#include "ui_SearchForm.h"
#include "ui_services/ActionSetToolBar.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>

namespace {

// The check column carries a widget over a text cell: the box is what the user clicks, and the
// hidden "Y" or empty text is what sorting compares.
constexpr int kCheckColumn = 0;
constexpr int kTextColumn = 1;
constexpr int kCheckColumnWidth = 20;

// The store keys a row's node by the row's address, so this needs no valid row, only the pointer's
// value; the result is null once the node is removed.
Item WishListNode(const QTreeWidgetItem* ip_row)
{
    return d.GetType("wish_list_node")->HasItem(Value(ip_row));
}

// Null when the node is null or has no box, so callers must test the pointer before using it.
QCheckBox* CheckBoxOf(const Item& i_node)
{
    const Item box = i_node.HasItem("wish_list_node_checkbox");
    return box.IsNull() ? nullptr : box.AsPtr<QCheckBox>();
}

// The wish of a row's text, never created.
Item WishOfText(const QString& i_text)
{
    return d.GetType("wish_list_item")->HasItem(Value(i_text));
}

// The view sorts by cell text and can't see the box, so the state is repeated as text. Setting it
// emits itemChanged for the check column, which OnWishListItemChanged ignores.
void ShowEnabled(QTreeWidgetItem* ip_row, bool i_enabled)
{
    ip_row->setText(kCheckColumn, i_enabled ? "Y" : "");
}

// Removes a row's node and its check box's node.
void RemoveNode(const Item& i_node)
{
    // The check box's node is reached through the row's node, so it has to go first.
    i_node.HasItem("wish_list_node_checkbox").Remove();
    i_node.Remove();
}

// The comparison is case-sensitive: changing a row from "Foo" to "foo" leaves the wish "Foo"
// without a row, and the edit replaces it.
bool HasRowWithText(const QTreeWidget* ip_list, const QString& i_text)
{
    for (int i = 0; i < ip_list->topLevelItemCount(); ++i)
        if (ip_list->topLevelItem(i)->text(kTextColumn).trimmed() == i_text)
            return true;
    return false;
}

} // namespace

void SearchForm::SetUpWishList()
{
    QTreeWidget* list = mp_ui->wishList;
    list->setColumnCount(2);
    list->setHeaderLabels({"", "Wish List Search"});
    list->setColumnWidth(kCheckColumn, kCheckColumnWidth);
    // The user can't drag the columns; the check column keeps its width and the text column takes
    // the rest.
    list->header()->setSectionResizeMode(QHeaderView::Fixed);
    list->header()->setStretchLastSection(true);
    list->setRootIsDecorated(false);
    list->setSortingEnabled(true);
    list->sortByColumn(kTextColumn, Qt::AscendingOrder);
    if (actionBar)
        actionBar->RegisterWidget(list, "wish_list");
    connect(list, &QTreeWidget::itemChanged, this, &SearchForm::OnWishListItemChanged);
    connect(list, &QTreeWidget::customContextMenuRequested, this, &SearchForm::OnWishListContextMenuRequested);
    connect(mp_ui->wishListTabControl, &QTabWidget::tabCloseRequested, this, &SearchForm::OnWishTabCloseRequested);
    // Rows follow the store: code that removes a wish need not touch the list, because this
    // handler deletes the row.
    d.GetType("wish_list_item")
        ->m_itemRemovedEvent.AddHandler(new EventHandler<SearchForm, Item>(this, &SearchForm::OnWishListItemRemoved));
}

// Rows are added without clearing the list first, so a second call would show each wish twice.
void SearchForm::ShowWishList()
{
    for (const Item& wish : d.GetType("wish_list_item")->GetItems())
        OnWishListItemAdded(wish);
}

// The box is checked before its signal is connected, so building a row
// never enables or disables a wish.
void SearchForm::OnWishListItemAdded(Item i_wish)
{
    // Setting the text emits itemChanged at once, and its handler removes wishes that have no row.
    // With wishes A and B stored, building A's row unguarded would remove B, whose row doesn't
    // exist yet.
    m_buildingWishRow = true;
    auto* row = new QTreeWidgetItem(mp_ui->wishList);
    row->setText(kTextColumn, i_wish.AsString());
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    auto* box = new QCheckBox;
    // The row must already be in the tree for this call, and the tree then owns the box.
    mp_ui->wishList->setItemWidget(row, kCheckColumn, box);
    row->setTextAlignment(kCheckColumn, Qt::AlignHCenter);
    const bool enabled = i_wish.IsConnected("wish_list_item_enabled");
    ShowEnabled(row, enabled);
    box->setChecked(enabled);
    // The links run wish to row node to check box node, with the pointers as keys. The slots walk
    // them both ways: from a clicked box to its wish, and from a removed wish to its row.
    const Item node = d.GetType("wish_list_node")->GetItem(Value(row));
    i_wish.Connect(node);
    node.Connect(d.GetType("wish_list_node_checkbox")->GetItem(Value(box)));
    connect(box, &QCheckBox::stateChanged, this, &SearchForm::OnWishListItemCheckStateChanged);
    m_buildingWishRow = false;
}

void SearchForm::OnWishListItemRemoved(Item i_wish)
{
    // No node means the row is to stay: OnWishListItemChanged unlinks it before removing the old
    // wish, so that the edited row can take a new one.
    const Item node = i_wish.HasItem("wish_list_node");
    if (node.IsNull())
        return;
    // Deleting the row also takes it out of the tree. The pointer is read from the node, so the
    // node is removed afterwards.
    delete node.AsPtr<QTreeWidgetItem>();
    RemoveNode(node);
}

void SearchForm::OnWishListItemCheckStateChanged(int i_state)
{
    // sender() is the box that changed, so this works only when called through the box's signal.
    const Item node = d.GetType("wish_list_node_checkbox")->HasItem(Value(sender())).HasItem("wish_list_node");
    const Item wish = node.HasItem("wish_list_item");
    if (wish.IsNull())
        return;
    auto* row = node.AsPtr<QTreeWidgetItem>();
    if (i_state == Qt::Checked) {
        wish.Connect(d.GetType("wish_list_item_enabled")->GetGlobalNullItem());
        ShowEnabled(row, true);
    } else if (i_state == Qt::Unchecked) {
        wish.Disconnect("wish_list_item_enabled");
        ShowEnabled(row, false);
    }
}

// Three passes: wishes whose text no row has any more go; rows whose text
// is no wish yet get a new one (an empty row is deleted and ends the edit);
// rows left without a wish are deleted. Deletions are queued, so that no row
// goes while the list is still reporting its change.
void SearchForm::OnWishListItemChanged(QTreeWidgetItem*, int i_column)
{
    // Skips the "Y" text written by ShowEnabled and rows still being built; only an edit of the
    // wish text goes on.
    if (i_column != kTextColumn || m_buildingWishRow)
        return;
    QTreeWidget* list = mp_ui->wishList;
    for (const Item& wish : d.GetType("wish_list_item")->GetItems())
        if (!HasRowWithText(list, wish.AsString())) {
            // Unlinking first keeps OnWishListItemRemoved from deleting the row under edit.
            // Changing "abc" to "xyz" removes wish "abc" here, and the next pass links a new wish
            // "xyz" to the same node.
            wish.Disconnect("wish_list_node");
            wish.Remove();
        }
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        const QString text = row->text(kTextColumn).trimmed();
        if (text.isEmpty()) {
            // The first pass has already removed the wish this row had, so only the row and its
            // nodes are left to delete.
            QueueDeleteNode(row);
            return;
        }
        // If "abc" is changed to the text of an existing wish "xyz", the edited row gets no wish
        // here and the last pass deletes it, leaving the row "xyz" already had.
        if (WishOfText(text).IsNotNull())
            continue;
        const Item node = WishListNode(row);
        if (node.IsNull())
            continue;
        const Item wish = d.GetType("wish_list_item")->GetItem(Value(text));
        wish.Connect(node);
        // The new wish takes its enabled state from the box; other flags of the old wish, such as
        // discarding repeated results, are not carried over.
        if (QCheckBox* box = CheckBoxOf(node); box && box->isChecked())
            wish.Connect(d.GetType("wish_list_item_enabled")->GetGlobalNullItem());
    }
    for (const Item& node : d.GetType("wish_list_node")->GetItems().NotConnected("wish_list_item"))
        QueueDeleteNode(node.AsPtr<QTreeWidgetItem>());
}

void SearchForm::QueueDeleteNode(QTreeWidgetItem* ip_row)
{
    // The method is found by name at run time, so a rename of DeleteNode must be repeated in this
    // string; the compiler won't notice a mismatch.
    QMetaObject::invokeMethod(this, "DeleteNode", Qt::QueuedConnection, Q_ARG(QTreeWidgetItem*, ip_row));
}

// A row queued twice, or gone meanwhile, has no node any more.
void SearchForm::DeleteNode(QTreeWidgetItem* ip_row)
{
    // The pointer may be stale by now, so it serves only as a lookup key until the node proves
    // that the row still exists.
    const Item node = WishListNode(ip_row);
    if (node.IsNull())
        return;
    delete ip_row;
    RemoveNode(node);
}

void SearchForm::OnRemoveWishListItemRequested()
{
    // Removing a wish deletes its row through OnWishListItemRemoved. The loop runs over a separate
    // list of the selection, and no wish row is another's child, so the remaining pointers stay
    // valid.
    for (QTreeWidgetItem* row : mp_ui->wishList->selectedItems())
        WishListNode(row).HasItem("wish_list_item").Remove();
}

void SearchForm::OnWishListContextMenuRequested(QPoint i_point)
{
    QTreeWidget* list = mp_ui->wishList;
    QTreeWidgetItem* row = list->itemAt(i_point);
    if (!row)
        return;
    const bool discarding = WishOfText(row->text(kTextColumn)).IsConnected("discard_repeated_results");
    QMenu menu;
    menu.addAction(QIcon(":/icons/search_icon"), "Manual Search", this, &SearchForm::OnManualSearch);
    menu.addAction(QIcon(":/icons/duplicate_icon"), discarding ? "Show Repeated Results" : "Discard Repeated Results",
                   this, &SearchForm::OnDiscardRepeatedResultsClicked);
    menu.addAction(QIcon(kWishListIcon), "Remove Wish List Search", this, &SearchForm::OnRemoveWishListItemRequested);
    // The point is relative to the viewport, as itemAt expects, so it is mapped from there and not
    // from the list, whose header would shift it.
    menu.exec(list->viewport()->mapToGlobal(i_point));
}

Item SearchForm::FirstSelectedWish() const
{
    const QList<QTreeWidgetItem*> selected = mp_ui->wishList->selectedItems();
    return selected.isEmpty() ? Item() : WishOfText(selected.first()->text(kTextColumn));
}

void SearchForm::OnManualSearch()
{
    const QList<QTreeWidgetItem*> selected = mp_ui->wishList->selectedItems();
    if (selected.isEmpty() || !gp_server)
        return;
    const QString text = selected.first()->text(kTextColumn);
    CreateSearchForm(gp_server->FileSearch(text, QString()), text, GlobalSearch);
}

void SearchForm::OnDiscardRepeatedResultsClicked()
{
    const Item wish = FirstSelectedWish();
    if (wish.IsNull())
        return;
    const bool discarding = wish.IsConnected("discard_repeated_results");
    // The record of who has answered is dropped in both directions. Switching on here starts with
    // an empty one, whereas the results view's own box fills it with the users who have already
    // answered.
    wish.HasItem("received_results_from_users").Remove();
    if (discarding) {
        wish.Disconnect("discard_repeated_results");
        return;
    }
    wish.Connect(d.GetType("discard_repeated_results")->GetGlobalNullItem());
    wish.NewItem("received_results_from_users");
}

// The wish keeps its flags; its next reply opens a new tab.
void SearchForm::OnWishTabCloseRequested(int i_index)
{
    QTabWidget* tabs = mp_ui->wishListTabControl;
    QWidget* page = tabs->widget(i_index);
    const Item widget = d.GetType("search_results_widget")->HasItem(Value(page));
    if (!page || widget.IsNull())
        return;
    // The searches are collected while the tab's item still links to them; after its removal they
    // could no longer be reached from it.
    const ItemSet requests = widget.GetItems("search_request");
    widget.Remove();
    tabs->removeTab(i_index);
    // removeTab only takes the page out of the tab control and leaves deleting it to the caller.
    delete page;
    for (const Item& request : requests) {
        request.GetItems("search_results").Remove();
        request.Remove();
    }
    d.RemoveDisconnectedItems();
}

void SearchForm::SetAllWishesChecked(bool i_checked)
{
    // Each box that really changes emits stateChanged, and that slot updates the wish and the sort
    // text; boxes already in the wanted state emit nothing.
    for (const Item& wish : d.GetType("wish_list_item")->GetItems())
        if (QCheckBox* box = CheckBoxOf(wish.HasItem("wish_list_node")))
            box->setChecked(i_checked);
}
