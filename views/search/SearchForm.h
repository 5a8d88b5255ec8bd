#pragma once

#include "store/Data.h"
#include "store/DataLoadedEventHandler.h"

#include <QString>
#include <QWidget>

class QTabWidget;
class QTreeWidgetItem;
class SearchResultsForm;
class Ui_SearchForm;

// The kind of a search; it chooses the tab control and the tab's icon.
enum SearchType { GlobalSearch = 0, WishListSearch = 1, UserListSearch = 2, RoomSearch = 3 };

// The Search tab: the search box with its history and targets (everyone,
// the user list, each room the user is in), one results tab per search, the
// wish-list tabs and the received searches. It declares the search views'
// item schema before the store is loaded and routes every accepted reply
// to the results tab of its search.
class SearchForm : public QWidget, public DataHandler, public DataLoadedEventHandler {
    Q_OBJECT

public:
    explicit SearchForm(QWidget* ip_parent = nullptr);
    ~SearchForm() override;

    // The schema, the action sets, the targets and the wiring; before the load.
    void Init();
    // The history list, newest first, and an empty box.
    void DataLoaded() override;

    // Opens the results tab of a search whose request exists already; a
    // wish's later searches join the wish's open tab.
    void CreateSearchForm(unsigned int i_token, const QString& i_text, SearchType i_type);
    // Puts the text at the top of the history, which keeps the 20 newest texts.
    void RecordSearch(const QString& i_text);
    // The results view of the current tab of the visible tab control, or null.
    SearchResultsForm* GetCurrentSearchResultsForm() const;

    void OnEnteredRoom(Item i_room);
    void OnLeftRoom(Item i_room);
    void OnSearchRecordItemRemoved(Item i_record);

public slots:
    void OnSearchEntered();
    void OnUserSearchResults(Item i_results);
    void OnTabCloseRequested(int i_index);
    void OnDownloadAdded(Item i_download);
    void OnCorrelationClicked(QTreeWidgetItem* ip_row, int i_column);
    void OnCorrelationDoubleClicked(QTreeWidgetItem* ip_row, int i_column);
    void OnActionBarTriggered(QWidget* ip_widget, QString i_action);

private:
    void DeclareActionSets();
    void FollowRooms();
    void FollowHistory();
    void ConnectEngine();
    void StartSearch(const QString& i_text, const QString& i_target);
    void RunGlobalSearch(const QString& i_text);
    SearchResultsForm* NewResultsView(unsigned int i_token, const QString& i_text, SearchType i_type);
    void PresetFilter(SearchResultsForm* ip_view, const Item& i_wish);
    void SetViewActionTexts(SearchResultsForm* ip_view, SearchType i_type);
    void ShowHistory();
    void ClearSearchText();
    static qint64 NextHistoryTime();

    Ui_SearchForm* mp_ui;
};

extern SearchForm* searchForm;
