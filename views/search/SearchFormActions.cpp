// The context tool bar's actions of the search views: ordering and
// expansion of a results view, its wish, stopping and re-entering its
// search, and enabling or disabling every wish.
#include "SearchForm.h"
#include "SearchResultsForm.h"

#include "ui_SearchForm.h"
#include "ui_services/ActionSetToolBar.h"

#include <QLineEdit>
#include <QTreeWidget>

namespace {

void ShowOrder(SearchResultsForm* ip_view, bool i_byFastest)
{
    actionBar->SetWidgetActionText(ip_view, "order_by_available",
                                   i_byFastest ? "Order by Available" : "Order by Available [on]");
    actionBar->SetWidgetActionText(ip_view, "order_by_fastest",
                                   i_byFastest ? "Order by Fastest [on]" : "Order by Fastest");
    ip_view->SetSortingParamters(i_byFastest ? 2 : 1, Qt::DescendingOrder);
    ip_view->Sort();
}

// Flips the view's stored "yes"/"no" and shows the new state; true for on.
bool ToggleExpansion(SearchResultsForm* ip_view, const char* i_type, const QString& i_text)
{
    const Item widget = d.GetType("search_results_widget")->HasItem(Value(ip_view));
    const bool on = widget.HasItem(i_type).AsString() == "no";
    widget.Connect(d.GetType(i_type)->GetItem(Value(on ? "yes" : "no")));
    actionBar->SetWidgetActionText(ip_view, i_type, i_text + (on ? " [on]" : " [off]"));
    return on;
}

void ExpandFolders(SearchResultsForm* ip_view)
{
    const bool on = ToggleExpansion(ip_view, "expand_folders", "Expand Folders");
    QTreeWidget* tree = ip_view->searchResults();
    for (int u = 0; u < tree->topLevelItemCount(); ++u) {
        QTreeWidgetItem* user = tree->topLevelItem(u);
        for (int f = 0; f < user->childCount(); ++f)
            user->child(f)->setExpanded(on);
    }
}

void ExpandUsers(SearchResultsForm* ip_view)
{
    const bool on = ToggleExpansion(ip_view, "expand_users", "Expand Users");
    QTreeWidget* tree = ip_view->searchResults();
    for (int u = 0; u < tree->topLevelItemCount(); ++u)
        tree->topLevelItem(u)->setExpanded(on);
}

// The view's first search; an ordinary view has exactly one.
Item FirstRequestOf(SearchResultsForm* ip_view)
{
    return d.GetType("search_results_widget")->HasItem(Value(ip_view)).HasItem("search_request");
}

} // namespace

void SearchForm::OnActionBarTriggered(QWidget* ip_widget, QString i_action)
{
    if (!actionBar)
        return;
    if (i_action == "enable_all_wish_list_items" || i_action == "disable_all_wish_list_items") {
        SetAllWishesChecked(i_action == "enable_all_wish_list_items");
        return;
    }
    if (i_action == "add_remove_wishlist" || i_action == "stop_search" || i_action == "reenter_search") {
        SearchResultsForm* current = GetCurrentSearchResultsForm();
        if (!current)
            return;
        if (i_action == "add_remove_wishlist")
            AddOrRemoveWish(current);
        else if (i_action == "stop_search")
            StopSearch(current);
        else
            ReenterSearch(current);
        return;
    }
    auto* view = qobject_cast<SearchResultsForm*>(ip_widget);
    if (!view)
        return;
    if (i_action == "order_by_available")
        ShowOrder(view, false);
    else if (i_action == "order_by_fastest")
        ShowOrder(view, true);
    else if (i_action == "expand_folders")
        ExpandFolders(view);
    else if (i_action == "expand_users")
        ExpandUsers(view);
}

// An ordinary view adds an enabled wish of its text, once; a wish's view
// removes the wish.
void SearchForm::AddOrRemoveWish(SearchResultsForm* ip_view)
{
    const Item request = FirstRequestOf(ip_view);
    const QString text = request.HasItem("search_request_text").AsString();
    const Item wish = d.GetType("wish_list_item")->HasItem(Value(text));
    if (request.IsConnected("wish_list_item")) {
        wish.Remove();
        return;
    }
    if (wish.IsNotNull() || request.IsNull())
        return;
    const Item added = d.GetType("wish_list_item")->GetItem(Value(text));
    added.Connect(d.GetType("wish_list_item_enabled")->GetGlobalNullItem());
    OnWishListItemAdded(added);
}

// Final: later answers are dropped by the shares component; nothing is sent.
void SearchForm::StopSearch(SearchResultsForm* ip_view)
{
    const Item request = FirstRequestOf(ip_view);
    if (request.IsNull())
        return;
    request.Connect(d.GetType("search_stopped")->GetGlobalNullItem());
    actionBar->SetWidgetActionText(ip_view, "stop_search", "Search Stopped");
}

// Fills the search box; the user starts the search.
void SearchForm::ReenterSearch(SearchResultsForm* ip_view)
{
    const Item request = FirstRequestOf(ip_view);
    if (request.IsNull())
        return;
    mp_ui->searchEdit->lineEdit()->setText(request.HasItem("search_request_text").AsString());
    mp_ui->searchEdit->setFocus(Qt::OtherFocusReason);
}
