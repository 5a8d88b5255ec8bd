// The context tool bar's ordering and expansion actions of a results view.
#include "SearchForm.h"
#include "SearchResultsForm.h"

#include "ui_services/ActionSetToolBar.h"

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

} // namespace

void SearchForm::OnActionBarTriggered(QWidget* ip_widget, QString i_action)
{
    auto* view = qobject_cast<SearchResultsForm*>(ip_widget);
    if (!view || !actionBar)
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
