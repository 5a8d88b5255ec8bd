#pragma once

#include "store/Data.h"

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

public slots:
    void Sort();
    void OnFilterHelpClicked();
    void OnSearchCorrelations(QString i_searchText);
    void OnSectionClicked(int i_column);

protected:
    void showEvent(QShowEvent* ip_event) override;

private:
    void ReadRequest();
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
