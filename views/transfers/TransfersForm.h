#pragma once

#include "TransferListKind.h"
#include "TransferTally.h"

#include "store/Data.h"
#include "store/DataLoadedEventHandler.h"

#include <QHash>
#include <QKeyEvent>
#include <QPoint>
#include <QString>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;
class Ui_TransfersForm;

// The Transfers tab: every download and upload as a row of a three-level
// tree (user, folder, transfer) on one of two pages, with status, colour,
// progress, time left and speed, and the running counts in the tab's title.
// Every row is bound to a node item whose value is the row's address, so the
// rows are found through the item graph and never by walking a tree. The
// trees are built and pruned from item-graph events and the transfer
// queues' signals only.
class TransfersForm : public QWidget, public DataHandler, public DataLoadedEventHandler {
    Q_OBJECT

public:
    explicit TransfersForm(QWidget* ip_parent = nullptr);
    ~TransfersForm() override;

    // Before the load: the row types, the handlers and the action sets.
    void Init();
    // After the load: the stored settings shown, then the controls connected.
    void DataLoaded() override;

    // Store handlers, each given the entry (TransferRows.cpp).
    void OnDownloadEntryAdded(Item i_download);
    void OnUploadEntryAdded(Item i_upload);
    void OnDownloadEntryRemoved(Item i_download);
    void OnUploadEntryRemoved(Item i_upload);
    void OnUserOnline(Item ip_user);
    void OnUserOffline(Item ip_user);
    void OnDownloadPlaceInLine(Item i_download);
    // Status handlers (TransferDisplay.cpp).
    void OnDownloadEntryStatusChange(Item i_download);
    void OnUploadEntryStatusChange(Item i_upload);

    // The user row of any row of a tree; null for a row of no node.
    QTreeWidgetItem* GetDownloadNodeUserNode(QTreeWidgetItem* ip_row) const;
    QTreeWidgetItem* GetUploadNodeUserNode(QTreeWidgetItem* ip_row) const;
    // The entries at or below a row, in identity order.
    ItemSet GetNodeDownloadEntryItems(QTreeWidgetItem* ip_row) const;
    ItemSet GetNodeUploadEntryItems(QTreeWidgetItem* ip_row) const;

    // Figures over a set of entries (TransferDisplay.cpp).
    void GetDownloadsProgressStats(ItemSet& i_entries, qint64& o_done, qint64& o_remaining, qint64& o_total) const;
    void GetUploadsProgressStats(ItemSet& i_entries, qint64& o_done, qint64& o_remaining, qint64& o_total) const;
    QString GetDownloadEntriesAggregateStatus(ItemSet& i_entries) const;
    QString GetUploadEntriesAggregateStatus(ItemSet& i_entries) const;
    void SetItemColorByStatus(QTreeWidgetItem* ip_row, const QString& i_status) const;

    // The entries of the selected rows removed, each once (TransferActions.cpp).
    void DeleteSelectedDownloads();
    void DeleteSelectedUploads();

signals:
    void DownloadComplete(Item i_download);

public slots:
    void OnTransfersLoaded();
    void OnDownloadProgress(Item i_download);
    void OnUploadProgress(Item i_upload);
    void RecolorEntries();
    void UpdateActiveTransferCounts();
    void OnItemExpanded(QTreeWidgetItem* ip_item);
    void OnItemCollapsed(QTreeWidgetItem* ip_item);
    void OnDownloadListItemDoubleClicked(QTreeWidgetItem* ip_item, int i_column);
    void OnCurrentTabChanged(int i_tabIndex);
    // The commands, controls and menus of the lists; to be filled in.
    void OnKeyPressedInDownloadList(QKeyEvent* ip_event);
    void OnKeyPressedInUploadList(QKeyEvent* ip_event);
    void OnActionBarTriggered(QWidget* ip_widget, QString i_action);
    void OnDownloadsContextMenuRequested(QPoint i_point);
    void OnUploadsContextMenuRequested(QPoint i_point);
    void EveryHalfMinute();
    void OnDownloadComplete(Item i_download);
    void OnUploadSpeedLimitSpinValueChanged(int i_value);
    void OnDownloadSpeedLimitSpinValueChanged(int i_value);
    void OnUploadSlotsSpinValueChanged(int i_value);
    void OnUploadSpeedLimitCheckStateChanged(int i_state);
    void OnDownloadSpeedLimitCheckStateChanged(int i_state);
    void OnClearDownloadsCheckStateChanged(int i_state);
    void OnClearUploadsCheckStateChanged(int i_state);

private:
    void ConnectLists();
    void DeclareRowTypes(const TransferListKind& i_kind);
    void DeclareAlertType();
    void RegisterEntryPath(TypeName i_entry, std::initializer_list<const char*> i_children,
                           PathNodeRelation i_relation, void (TransfersForm::*i_handler)(Item));
    void RegisterUserPath(PathNodeRelation i_relation, void (TransfersForm::*i_handler)(Item));
    void DeclareActionSets();
    void ShowStoredSettings();
    void ConnectControls();
    void RemoveRowBindings();

    // One list's halves of the handlers (TransferRows.cpp, TransferDisplay.cpp).
    const TransferListKind& Downloads() const { return m_downloads; }
    const TransferListKind& Uploads() const { return m_uploads; }
    void AddEntryRow(const TransferListKind& i_kind, const Item& i_entry);
    QTreeWidgetItem* UserRow(const TransferListKind& i_kind, const Item& i_user);
    QTreeWidgetItem* FolderRow(const TransferListKind& i_kind, const Item& i_userNode, const Item& i_folder);
    void RemoveEntryRow(const TransferListKind& i_kind, const Item& i_entry);
    void SetPresenceIcon(const Item& i_user, const char* i_icon);
    void ClearNodeFigures(const TransferListKind& i_kind, QTreeWidgetItem* ip_row);
    QTreeWidgetItem* GetNodeUserNode(const TransferListKind& i_kind, QTreeWidgetItem* ip_row) const;
    ItemSet GetNodeEntryItems(const TransferListKind& i_kind, QTreeWidgetItem* ip_row) const;
    void ShowProgress(const TransferListKind& i_kind, const Item& i_entry);
    bool ShowNodeProgress(const TransferListKind& i_kind, QTreeWidgetItem* ip_row, qint64 i_speed);
    void ShowStatus(const TransferListKind& i_kind, const Item& i_entry);
    void ShowNodeStatus(const TransferListKind& i_kind, QTreeWidgetItem* ip_row);
    void ShowNodeStatuses(const char* i_nodeType, const TransferListKind& i_kind);

    // The commands (TransferActions.cpp, TransferLimits.cpp, TransferCleanup.cpp).
    void DeleteSelected(const TransferListKind& i_kind);
    void ToggleExpand(QTreeWidget* ip_tree, const QString& i_action, bool& io_flag, bool i_folders);
    void ToggleFinishUploadsAndQuit();
    void OpenDownloadFolder();
    void ClearCompleteDownloads();
    void ClearFinishedUploads();
    // The completion alerts (TransferAlerts.cpp).
    void NoteCompletion(Item i_download);
    bool TakeCompletion(const Item& i_download);
    void FireFileAlert(const Item& i_download, QTreeWidgetItem* ip_row);
    void FireFolderAlert(const Item& i_download, QTreeWidgetItem* ip_folderRow);
    void FireUserAlert(const Item& i_download, QTreeWidgetItem* ip_userRow);
    void RaiseDownloadEvent(const QString& i_name, const QString& i_popup);

    Ui_TransfersForm* mp_ui;
    TransferTally m_downloadTally;
    TransferTally m_uploadTally;
    TransferListKind m_downloads;
    TransferListKind m_uploads;
    bool m_transfersLoaded = false;
    // While the restored downloads are listed, the user and folder rows are
    // summed up once at the end instead of after every row.
    bool m_listingRestored = false;
    bool m_expandDownloadFolders = true;
    bool m_expandDownloadUsers = true;
    bool m_expandUploadFolders = true;
    bool m_expandUploadUsers = true;
    // Completions signalled and not yet handled, by entry: an entry removed
    // in between leaves here, so its queued handling finds it gone.
    QHash<const void*, int> m_pendingCompletions;
};

extern TransfersForm* transfersForm;
