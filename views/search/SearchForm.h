#pragma once

#include "store/Data.h"
#include "store/DataLoadedEventHandler.h"

#include <QPoint>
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

    // Builds the wish's row: its check box, its text, and the bindings
    // wish - row node - check-box node.
    void OnWishListItemAdded(Item i_wish);
    // Deletes the removed wish's row and its bindings; its results tab stays.
    void OnWishListItemRemoved(Item i_wish);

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

    // The wish list.
    // Brings the wishes in line with the rows' texts after an edit.
    void OnWishListItemChanged(QTreeWidgetItem* ip_row, int i_column);
    void OnWishListItemCheckStateChanged(int i_state);
    void OnWishListContextMenuRequested(QPoint i_point);
    void OnRemoveWishListItemRequested();
    // Closes a wish's results tab and forgets its searches and results.
    void OnWishTabCloseRequested(int i_index);
    // A plain search of everyone for the first selected wish's text.
    void OnManualSearch();
    // Switches the first selected wish between discarding and showing
    // repeated results; the record of answering users starts empty.
    void OnDiscardRepeatedResultsClicked();
    // Deletes a row of the wish list, queued, while its node exists.
    void DeleteNode(QTreeWidgetItem* ip_row);

private:
    void DeclareActionSets();
    void SetUpWishList();
    void ShowWishList();
    void QueueDeleteNode(QTreeWidgetItem* ip_row);
    Item FirstSelectedWish() const;
    void SetAllWishesChecked(bool i_checked);
    void AddOrRemoveWish(SearchResultsForm* ip_view);
    void StopSearch(SearchResultsForm* ip_view);
    void ReenterSearch(SearchResultsForm* ip_view);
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
    // Set while a wish row is built, so that its changes are not taken for edits.
    bool m_buildingWishRow = false;
};

extern SearchForm* searchForm;
