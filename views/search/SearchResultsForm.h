#pragma once

#include "store/Data.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class FilterParser;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class Ui_SearchResultsForm;

// The page that shows the results of one search token: one row per user,
// folder and file (or one row per file in the flat layout chosen by
// "use_old_style_search_results"), filtered on arrival by the filter line,
// sorted one second after the first reply of a burst, with the related
// searches beside the tree. Rows are bound to the store by their address.
class SearchResultsForm : public QWidget, public DataHandler {
    Q_OBJECT

public:
    SearchResultsForm(unsigned int i_token, QWidget* ip_parent);
    ~SearchResultsForm() override;

    // Tab focus, the saved filters; called once the columns are set up.
    void Init();

    // One user's reply: its rows, the arrival filter, the wish-list event and
    // the delayed sort.
    void AddUserSearchResults(const Item& i_results);
    // The rows of one result; the user row in the grouped layout, else null.
    QTreeWidgetItem* AddSearchResult(const Item& i_result);
    // The user row of a grouped-layout row.
    static QTreeWidgetItem* GetNodeUserNode(QTreeWidgetItem* ip_row);
    // By folder text, then file name, as plain text.
    static bool CompareSearchResults(const Item& i_a, const Item& i_b);
    void SetSortingParamters(int i_column, Qt::SortOrder i_order);
    // Rebuilds the related-searches list from the store.
    void PopulateCorrelations();

    QTreeWidget* searchResults() const;
    QLineEdit* filterEdit() const;
    QTreeWidget* CorrelationsWidget() const;
    unsigned int Token() const { return m_token; }
    const QString& SearchText() const { return m_searchText; }
    bool IsFlatLayout() const { return m_flatLayout; }

    void OnDownloadFoldersOnDoubleClickToggled(Item i_setting);
    void OnDiscardRepeatedResultsEnabled(Item i_wish);
    void OnDiscardRepeatedResultsDisabled(Item i_wish);

    void OnSavedFilterAdded(Item i_filter);
    void OnSavedFilterRemoved(Item i_filter);

public slots:
    void Sort();
    void OnFilterHelpClicked();
    void OnSearchCorrelations(QString i_searchText);
    void OnSectionClicked(int i_column);
    // The context menu of the row under the point: downloads, then the user's entries.
    void OnContextMenuRequested(QPoint i_point);
    // A file row queues its file; a user or folder row, with
    // "download_folders_on_double_click", every file below it.
    void OnResultDoubleClicked(QTreeWidgetItem* ip_row, int i_column);
    // Re-applies the filter to every row; updates the save button and the default box.
    void OnFilterTextChanged(QString i_text);
    void OnClearFilterClicked();
    // Saves the filter in its simplified lower-case form, or removes it when saved.
    void OnSaveFilterClicked();
    void OnSavedFiltersBoxIndexChanged(int i_index);
    void OnDefaultFilterBoxToggled(bool i_checked);
    void OnDiscardRepeatedResultsToggled(bool i_toggled);

protected:
    void showEvent(QShowEvent* ip_event) override;

private:
    void ReadRequest();
    void ConnectFilterBar();
    void FollowSavedFilters();
    void SetUpWishPage(const Item& i_wish);
    void SetUpLayout();
    Item WidgetItem() const;
    QTreeWidgetItem* UserRow(const Item& i_widget, const Item& i_results);
    QTreeWidgetItem* FolderRow(QTreeWidgetItem* ip_userRow, const Item& i_folder);
    QTreeWidgetItem* AddGroupedResult(const Item& i_widget, const Item& i_result);
    void AddFlatResult(const Item& i_result);
    void FilterUserSubtree(QTreeWidgetItem* ip_userRow, const FilterParser& i_filter);
    void RaiseWishListEventOnce();

    Ui_SearchResultsForm* mp_ui;
    int m_sortColumn = 1;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    unsigned int m_token;
    QString m_searchText;
    bool m_wishPage = false;
    bool m_flatLayout = false;
};
