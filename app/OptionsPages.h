#pragma once

#include "store/Event.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QMainWindow;
class QSpinBox;
class Ui_MainWindow;

// The Login, File Sharing, UI and General pages of the Options tab. Every
// control shows one setting and writes it back the moment it changes; the
// components follow through the handlers they watch the keys with. The main
// window's start-up calls the public functions below at their steps, in the
// order they are declared: some controls are connected before they are
// filled, so that filling stores their value once more (raised to its bound).
class OptionsPages : public QObject, public DataHandler {
    Q_OBJECT

public:
    OptionsPages(Ui_MainWindow& i_form, QMainWindow* ip_window);

    // Before the load: the self-correcting controls (the three limits and the
    // chat time stamps) are connected, and the obfuscated port is watched.
    void ConnectFirst();
    // Before the load: "[None]" and every code page the platform offers.
    void FillCodePageBox();
    // Before the load: the server ports to choose from, the validator and the slot.
    void FillServerPortBox();
    // After the load, when "show_diagnostics" is "yes": the Diagnostics tab.
    void AddDiagnosticsTabWhenShown();
    // After the load: the stored code page is selected (and so applied again).
    void SelectStoredCodePage();
    // After the load: every check box, limit, edit and the time-stamp box
    // show their settings; the check boxes are connected.
    void FillFromSettings();
    // After the load: the tray check box; emits TrayIconShown(true) when set.
    void FillMinimizeToTray();
    // After the load: the listening port, and a newly chosen one once stored.
    void ShowListeningPort();
    // After the load: the first tab shown, and the box that chooses it.
    void SelectFirstOpenTab();
    // After the load: the empty-share message with its Save button.
    void FillEmptyShareMessage();
    // After the load: the push buttons and the File Sharing page's focus.
    void ConnectButtons();
    // Last: the server-port box shows the stored port.
    void ShowServerPort();

    // The "80" entry and the hundred ports from 2242 in steps of 29.
    static QStringList ServerPorts();

signals:
    // The tray icon is to be shown or hidden.
    void TrayIconShown(bool i_shown);
    // Whether the away state shows in the application icon has changed.
    void AwayStatusDisplayChanged();

public slots:
    // Login page.
    void OnUPnPCheckboxToggled(bool i_checked);
    void OnNATPMPCheckboxToggled(bool i_checked);
    void OnServerPortBoxSelectionChanged(const QString& i_value);
    void OnCheckPortsClicked();
    // File Sharing page.
    void OnOptionsTabSelectionChanged(int i_tabIndex);
    void OnMaxUploadsPerUserClicked(bool i_checked);
    void OnMaxUploadsPerUserSpinBoxValueChanged(int i_value);
    void OnMaxMBPerUserClicked(bool i_checked);
    void OnMaxMBPerUserSpinBoxValueChanged(int i_value);
    void OnAcceptUserlistUploadsCheckboxToggled(bool i_checked);
    void OnEmptyShareWarningMessageCheckBoxClicked(bool i_checked);
    void OnEmptyShareWarningEditEdited(const QString& i_text);
    void OnSaveEmptyShareWarningMessageButtonClicked();
    void OnDontCreateSubfoldersForSingleDownloads(bool i_checked);
    void OnDontSplitDownloads(bool i_checked);
    void OnMaxResultsPerSearchClicked(bool i_checked);
    void OnMaxResultsPerSearchValueChanged(int i_value);
    void OnShowPrivateSearchResultsClicked(bool i_checked);
    void OnShowPrivatelySharedFilesInSharesClicked(bool i_checked);
    void OnUseDownloadFolderDialog(bool i_checked);
    // UI page.
    void OnMinimizeToTrayCheckboxToggled(bool i_checked);
    void OnUseOldStyleSearchResultsCheckboxToggled(bool i_checked);
    void OnExpandNewSharesCheckboxToggled(bool i_checked);
    void OnFirstOpenTabBoxIndexChanged(int i_index);
    void OnChatTimestampsBoxIndexChanged(int i_index);
    void OnShowAwayStatusClicked(bool i_checked);
    void OnOpenGroupsOnUserAddClicked(bool i_checked);
    void OnShowDiagnosticsCheckboxToggled(bool i_checked);
    void OnShowEventButtonsClicked(bool i_checked);
    void OnDownloadFoldersOnDoubleClickClicked(bool i_checked);
    void OnClearSizeSettingsButtonClicked();
    // General page.
    void OnAutoAwayOnIdleClicked(bool i_checked);
    void OnLogRoomChatCheckBoxClicked(bool i_checked);
    void OnLogPrivateChatCheckBoxClicked(bool i_checked);
    void OnCodePageSelected(int i_index);
    void OnUserLevelLoggingClicked(bool i_checked);
    void OnClearSearchHistoryClicked();

    // Item-graph handlers on the port settings.
    void OnObfuscatedPortSet(Item i_key);
    void OnNewListeningPortChanged(Item i_key);

private:
    void FillCheckBoxes();
    void ConnectCheckBoxes();
    void FillTimestampsBox();
    void ConnectLimits();
    void FillLimits();
    void FillLimit(QSpinBox* ip_box, const char* i_key, int i_bound);
    void StoreLimit(QSpinBox* ip_box, const char* i_key, int i_bound, int i_value);
    void ShowObfuscatedPort(qint64 i_port);
    void ShowDiagnosticsTab(bool i_shown);

    Ui_MainWindow& m_form;
    QMainWindow* mp_window;
};
