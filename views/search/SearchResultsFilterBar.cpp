// The results view's filter bar: the filter re-applied to every row at each
// change of the line, the saved filters shared by all views, the default
// filter of new views, and a wish's "Discard Repeated Results".
#include "FilterParser.h"
#include "ResultRows.h"
#include "SearchResultListItem.h"
#include "SearchResultsForm.h"
#include "store/Settings.h"
#include "ui_SearchResultsForm.h"
#include "ui_services/SettingValue.h"

#include <QTreeWidget>

using Row = SearchResultListItem;

namespace {

const char* const kDefaultFilterKey = "default_search_filter";

// The form a filter is saved in: white space simplified, lower case.
QString SavedForm(const QString& i_text)
{
    return i_text.simplified().toLower();
}

Item SavedFilter(const QString& i_text)
{
    return d.GetType("saved_filter")->HasItem(Value(SavedForm(i_text)));
}

// Every row of a results tree is one of ours.
const Row* AsRow(const QTreeWidgetItem* ip_row)
{
    return static_cast<const Row*>(ip_row);
}

// Hiding a row costs the tree a persistent index; a row whose state stays
// is left alone.
void SetHidden(QTreeWidgetItem* ip_row, bool i_hidden)
{
    if (ip_row->isHidden() != i_hidden)
        ip_row->setHidden(i_hidden);
}

// The files of a folder row matched against what the folder's own text left
// of the filter; true when the folder is shown.
bool FilterFolderRow(QTreeWidgetItem* ip_folderRow, const FilterParser& i_filter)
{
    FilterParser residual;
    if (i_filter.IsMatching(AsRow(ip_folderRow)->FolderText(), &residual, Item()) == 2) {
        SetHidden(ip_folderRow, true);
        return false;
    }
    int shown = 0;
    for (int i = 0; i < ip_folderRow->childCount(); ++i) {
        QTreeWidgetItem* fileRow = ip_folderRow->child(i);
        const Item file = residual.HasAttributes() ? ResultRows::ResultOf(fileRow) : Item();
        const bool hidden = residual.IsMatching(AsRow(fileRow)->FileText(), nullptr, file) != 0;
        SetHidden(fileRow, hidden);
        shown += hidden ? 0 : 1;
    }
    const bool folderShown = shown > 0 && shown >= residual.MinFilesInFolder();
    SetHidden(ip_folderRow, !folderShown);
    return folderShown;
}

// The user name is never matched: a user row shows while a folder does.
void FilterUserRow(QTreeWidgetItem* ip_userRow, const FilterParser& i_filter)
{
    bool anyShown = false;
    for (int f = 0; f < ip_userRow->childCount(); ++f)
        anyShown = FilterFolderRow(ip_userRow->child(f), i_filter) || anyShown;
    SetHidden(ip_userRow, !anyShown);
}

void FilterFlatRow(QTreeWidgetItem* ip_row, const FilterParser& i_filter)
{
    const Item result = ResultRows::ResultOf(ip_row);
    const QString text = result.HasItem("search_result_file_folder").AsString() + "\\" +
                         result.HasItem("search_result_file_name").AsString();
    SetHidden(ip_row, i_filter.IsMatching(text, nullptr, result) != 0);
}

} // namespace

void SearchResultsForm::ConnectFilterBar()
{
    connect(mp_ui->filterEdit, &QLineEdit::textChanged, this, &SearchResultsForm::OnFilterTextChanged);
    connect(mp_ui->pushButton_2, &QPushButton::clicked, this, &SearchResultsForm::OnClearFilterClicked);
    connect(mp_ui->saveFilterButton, &QPushButton::clicked, this, &SearchResultsForm::OnSaveFilterClicked);
    connect(mp_ui->savedFiltersBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SearchResultsForm::OnSavedFiltersBoxIndexChanged);
    connect(mp_ui->defaultFilterBox, &QCheckBox::clicked, this, &SearchResultsForm::OnDefaultFilterBoxToggled);
    if (m_wishPage)
        connect(mp_ui->discardRepeatedResultsBox, &QCheckBox::toggled, this,
                &SearchResultsForm::OnDiscardRepeatedResultsToggled);
}

void SearchResultsForm::FollowSavedFilters()
{
    Type* filters = d.GetType("saved_filter");
    for (const Item& filter : filters->GetItems())
        mp_ui->savedFiltersBox->addItem(filter.AsString());
    filters->m_itemAddedEvent.AddHandler(new EventHandler<SearchResultsForm, Item>(this, &SearchResultsForm::OnSavedFilterAdded));
    filters->m_itemRemovedEvent.AddHandler(
        new EventHandler<SearchResultsForm, Item>(this, &SearchResultsForm::OnSavedFilterRemoved));
}

void SearchResultsForm::OnFilterTextChanged(QString i_text)
{
    const Item wish = WidgetItem().HasItem("wish_list_item");
    if (m_wishPage && wish.IsNotNull())
        wish.Connect(d.GetType("wish_list_item_filter_text")->GetItem(Value(i_text)));
    FilterParser filter;
    filter.Parse(i_text);
    QTreeWidget* tree = searchResults();
    tree->setUpdatesEnabled(false);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (m_flatLayout)
            FilterFlatRow(tree->topLevelItem(i), filter);
        else
            FilterUserRow(tree->topLevelItem(i), filter);
    }
    tree->setUpdatesEnabled(true);
    mp_ui->saveFilterButton->setText(SavedFilter(i_text).IsNotNull() ? "Remove Filter" : "Save Filter");
    mp_ui->defaultFilterBox->setChecked(!i_text.isEmpty() && SettingValue(kDefaultFilterKey) == i_text);
}

void SearchResultsForm::OnClearFilterClicked()
{
    mp_ui->filterEdit->clear();
}

void SearchResultsForm::OnSaveFilterClicked()
{
    const QString text = mp_ui->filterEdit->text();
    const Item saved = SavedFilter(text);
    if (saved.IsNotNull())
        saved.Remove();
    else if (!SavedForm(text).isEmpty())
        d.GetType("saved_filter")->GetItem(Value(SavedForm(text)));
}

void SearchResultsForm::OnSavedFilterAdded(Item i_filter)
{
    mp_ui->savedFiltersBox->addItem(i_filter.AsString());
    OnFilterTextChanged(mp_ui->filterEdit->text());
}

void SearchResultsForm::OnSavedFilterRemoved(Item i_filter)
{
    const int index = mp_ui->savedFiltersBox->findText(i_filter.AsString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index > 0)
        mp_ui->savedFiltersBox->removeItem(index);
    OnFilterTextChanged(mp_ui->filterEdit->text());
}

void SearchResultsForm::OnSavedFiltersBoxIndexChanged(int i_index)
{
    if (i_index <= 0)
        return;
    mp_ui->filterEdit->setText(mp_ui->savedFiltersBox->itemText(i_index));
    mp_ui->savedFiltersBox->setCurrentIndex(0);
}

void SearchResultsForm::OnDefaultFilterBoxToggled(bool i_checked)
{
    const QString text = mp_ui->filterEdit->text();
    if (i_checked && text.isEmpty())
        mp_ui->defaultFilterBox->setChecked(false);
    else if (i_checked)
        Settings::Set(kDefaultFilterKey, text);
    else
        Settings::Key(kDefaultFilterKey).Disconnect("global_value");
}

// On: the users who have answered this search so far count as answered.
// Off: who has answered is forgotten.
void SearchResultsForm::OnDiscardRepeatedResultsToggled(bool i_toggled)
{
    const Item request = d.GetType("search_request")->HasItem(Value(m_token));
    const Item wish = request.HasItem("wish_list_item");
    if (wish.IsNull())
        return;
    if (!i_toggled) {
        wish.Disconnect("discard_repeated_results");
        wish.HasItem("received_results_from_users").Remove();
        return;
    }
    if (wish.IsConnected("discard_repeated_results"))
        return;
    wish.Connect(d.GetType("discard_repeated_results")->GetGlobalNullItem());
    wish.HasItem("received_results_from_users").Remove();
    const Item record = wish.NewItem("received_results_from_users");
    for (const Item& results : request.GetItems("search_results"))
        record.Connect(results.GetItems("user"));
}
