// The check boxes of the Options pages: each shows one setting and stores
// "yes" or "no" when the user changes it.
#include "OptionsPages.h"

#include "server/AwayManager.h"
#include "server/PortForwarder.h"
#include "store/Settings.h"
#include "ui_MainWindow.h"

namespace {

// QAbstractButton emits toggled on every change of state, also one made by setChecked, but clicked
// only for a click, so a Clicked row does not react when code sets the box.
enum class Signal { Clicked, Toggled };

// One row ties a box to the key that fills it and the slot that answers it. The box is a pointer
// to member, so the table can be constant and meets the real form only when it is applied to
// m_form.
struct CheckBoxSetting {
    QCheckBox* Ui_MainWindow::*m_box;
    const char* m_key;
    void (OptionsPages::*m_slot)(bool);
    Signal m_signal;
};

// The key here is only read, by FillCheckBoxes; the slots that store a setting name its key again
// themselves. Change a key in both places, or the box will show one setting and store another.
const CheckBoxSetting kCheckBoxes[] = {
    {&Ui_MainWindow::uPnPCheckBox, "use_upnp", &OptionsPages::OnUPnPCheckboxToggled, Signal::Toggled},
    {&Ui_MainWindow::NATPMPCheckBox, "use_natpmp", &OptionsPages::OnNATPMPCheckboxToggled, Signal::Toggled},
    {&Ui_MainWindow::maxUploadsPerUserCheckBox, "max_queued_uploads_per_user_enabled",
     &OptionsPages::OnMaxUploadsPerUserClicked, Signal::Clicked},
    {&Ui_MainWindow::maxMBPerUserCheckBox, "max_queued_mb_per_user_enabled", &OptionsPages::OnMaxMBPerUserClicked,
     Signal::Clicked},
    {&Ui_MainWindow::acceptUserListUploadsCheckBox, "accept_userlist_uploads",
     &OptionsPages::OnAcceptUserlistUploadsCheckboxToggled, Signal::Toggled},
    {&Ui_MainWindow::emptyShareWarningCheckBox, "check_for_empty_shares",
     &OptionsPages::OnEmptyShareWarningMessageCheckBoxClicked, Signal::Clicked},
    {&Ui_MainWindow::dontDownloadSingleFilesIntoSubfolders, "dont_create_subfolders_for_single_downloads",
     &OptionsPages::OnDontCreateSubfoldersForSingleDownloads, Signal::Clicked},
    {&Ui_MainWindow::dontSplitDownloadsCheckBox, "dont_split_downloads", &OptionsPages::OnDontSplitDownloads,
     Signal::Clicked},
    {&Ui_MainWindow::maxResultsPerSearchCheckBox, "max_results_per_search_enabled",
     &OptionsPages::OnMaxResultsPerSearchClicked, Signal::Clicked},
    {&Ui_MainWindow::showPrivateResultsCheckBox, "show_private_search_results",
     &OptionsPages::OnShowPrivateSearchResultsClicked, Signal::Clicked},
    {&Ui_MainWindow::showPrivatelySharedFilesInSharesCheckBox, "show_privately_shared_files_in_shares",
     &OptionsPages::OnShowPrivatelySharedFilesInSharesClicked, Signal::Clicked},
    {&Ui_MainWindow::useDownloadFolderDialogCheckBox, "use_download_folder_dialog",
     &OptionsPages::OnUseDownloadFolderDialog, Signal::Clicked},
    {&Ui_MainWindow::minimizeToTrayCheckBox, "minimize_to_tray", &OptionsPages::OnMinimizeToTrayCheckboxToggled,
     Signal::Clicked},
    {&Ui_MainWindow::useOldStyleSearchResultsCheckBox, "use_old_style_search_results",
     &OptionsPages::OnUseOldStyleSearchResultsCheckboxToggled, Signal::Clicked},
    {&Ui_MainWindow::autoExpandSharesCheckBox, "expand_new_shares", &OptionsPages::OnExpandNewSharesCheckboxToggled,
     Signal::Clicked},
    {&Ui_MainWindow::showAwayStatusCheckBox, "show_away_status_in_application_icon",
     &OptionsPages::OnShowAwayStatusClicked, Signal::Clicked},
    {&Ui_MainWindow::openGroupsOnUserAddCheckBox, "open_groups_on_user_add",
     &OptionsPages::OnOpenGroupsOnUserAddClicked, Signal::Clicked},
    {&Ui_MainWindow::showDiagnosticsCheckBox, "show_diagnostics", &OptionsPages::OnShowDiagnosticsCheckboxToggled,
     Signal::Clicked},
    {&Ui_MainWindow::showEventButtonsCheckBox, "show_event_buttons", &OptionsPages::OnShowEventButtonsClicked,
     Signal::Clicked},
    {&Ui_MainWindow::downloadFoldersOnDoubleClickCheckBox, "download_folders_on_double_click",
     &OptionsPages::OnDownloadFoldersOnDoubleClickClicked, Signal::Clicked},
    {&Ui_MainWindow::autoAwayOnIdleCheckBox, "auto_away_on_idle", &OptionsPages::OnAutoAwayOnIdleClicked,
     Signal::Clicked},
    {&Ui_MainWindow::logRoomChatCheckBox, "log_room_chat", &OptionsPages::OnLogRoomChatCheckBoxClicked,
     Signal::Clicked},
    {&Ui_MainWindow::logPrivateChatCheckBox, "log_private_chat", &OptionsPages::OnLogPrivateChatCheckBoxClicked,
     Signal::Clicked},
    {&Ui_MainWindow::userLevelLoggingCheckBox, "user_level_logging", &OptionsPages::OnUserLevelLoggingClicked,
     Signal::Clicked},
};

void StoreYesNo(const char* i_key, bool i_yes)
{
    Settings::Set(i_key, i_yes ? "yes" : "no");
}

} // namespace

// Has to run before ConnectCheckBoxes. With the slots already connected, setChecked would run
// those of the Toggled rows: a stored "yes" for "use_upnp" would tick an empty box and call
// InitUPnP just because the page was filled.
void OptionsPages::FillCheckBoxes()
{
    for (const CheckBoxSetting& setting : kCheckBoxes)
        (m_form.*setting.m_box)->setChecked(Settings::IsYes(setting.m_key));
}

// Call this once: a second call would connect every row again, and each change would then run its
// slot twice.
void OptionsPages::ConnectCheckBoxes()
{
    for (const CheckBoxSetting& setting : kCheckBoxes) {
        // Both are void(bool) signals of QAbstractButton, so the two arms have one type and the
        // slot gets the new state either way.
        const auto signal = setting.m_signal == Signal::Toggled ? &QAbstractButton::toggled : &QAbstractButton::clicked;
        connect(m_form.*setting.m_box, signal, this, setting.m_slot);
    }
}

void OptionsPages::FillMinimizeToTray()
{
    // For a setting other than "yes" nothing is emitted, so the tray icon is left as it is.
    if (!Settings::IsYes("minimize_to_tray"))
        return;
    m_form.minimizeToTrayCheckBox->setChecked(true);
    // The box has a Clicked row, so setChecked does not reach OnMinimizeToTrayCheckboxToggled; the
    // signal must be sent by hand.
    emit TrayIconShown(true);
}

// Checking the box looks for the router at once; unchecking only stores "no".
void OptionsPages::OnUPnPCheckboxToggled(bool i_checked)
{
    StoreYesNo("use_upnp", i_checked);
    // Without a port forwarder the choice is still stored; only the search is left out.
    if (i_checked && portForwarder)
        portForwarder->InitUPnP();
}

void OptionsPages::OnMinimizeToTrayCheckboxToggled(bool i_checked)
{
    // Stored before the signal, so that a directly connected receiver that reads the setting finds
    // the new value.
    StoreYesNo("minimize_to_tray", i_checked);
    emit TrayIconShown(i_checked);
}

void OptionsPages::OnShowAwayStatusClicked(bool i_checked)
{
    // The signal carries no state, so the setting has to be written first.
    StoreYesNo("show_away_status_in_application_icon", i_checked);
    emit AwayStatusDisplayChanged();
}

void OptionsPages::OnShowDiagnosticsCheckboxToggled(bool i_checked)
{
    StoreYesNo("show_diagnostics", i_checked);
    // Brings the tab in line at once; at the next start AddDiagnosticsTabWhenShown works from the
    // value stored above.
    ShowDiagnosticsTab(i_checked);
}

void OptionsPages::OnAutoAwayOnIdleClicked(bool i_checked)
{
    // Unlike its neighbours this slot stores nothing itself but hands the state to AwayManager,
    // while FillCheckBoxes reads "auto_away_on_idle" directly.
    AwayManager::Obj()->SetAutoAwayOnIdle(i_checked);
}

void OptionsPages::OnNATPMPCheckboxToggled(bool i_checked)
{
    StoreYesNo("use_natpmp", i_checked);
}

void OptionsPages::OnMaxUploadsPerUserClicked(bool i_checked)
{
    // The number is a separate setting, "max_queued_uploads_per_user", which StoreLimit keeps at
    // 10 or more; unchecking the box leaves it alone.
    StoreYesNo("max_queued_uploads_per_user_enabled", i_checked);
}

void OptionsPages::OnMaxMBPerUserClicked(bool i_checked)
{
    StoreYesNo("max_queued_mb_per_user_enabled", i_checked);
}

void OptionsPages::OnAcceptUserlistUploadsCheckboxToggled(bool i_checked)
{
    StoreYesNo("accept_userlist_uploads", i_checked);
}

void OptionsPages::OnEmptyShareWarningMessageCheckBoxClicked(bool i_checked)
{
    // Switches only the check; the message is kept under "empty_share_message" and survives
    // unchecking.
    StoreYesNo("check_for_empty_shares", i_checked);
}

void OptionsPages::OnDontCreateSubfoldersForSingleDownloads(bool i_checked)
{
    StoreYesNo("dont_create_subfolders_for_single_downloads", i_checked);
}

void OptionsPages::OnDontSplitDownloads(bool i_checked)
{
    StoreYesNo("dont_split_downloads", i_checked);
}

void OptionsPages::OnMaxResultsPerSearchClicked(bool i_checked)
{
    // The limit itself is "max_results_per_search"; the defaults check this box and set the number
    // to 10000.
    StoreYesNo("max_results_per_search_enabled", i_checked);
}

void OptionsPages::OnShowPrivateSearchResultsClicked(bool i_checked)
{
    StoreYesNo("show_private_search_results", i_checked);
}

void OptionsPages::OnShowPrivatelySharedFilesInSharesClicked(bool i_checked)
{
    StoreYesNo("show_privately_shared_files_in_shares", i_checked);
}

void OptionsPages::OnUseDownloadFolderDialog(bool i_checked)
{
    StoreYesNo("use_download_folder_dialog", i_checked);
}

void OptionsPages::OnUseOldStyleSearchResultsCheckboxToggled(bool i_checked)
{
    // Despite the slot's name its row uses Clicked, so setting the box from code stores nothing.
    StoreYesNo("use_old_style_search_results", i_checked);
}

void OptionsPages::OnExpandNewSharesCheckboxToggled(bool i_checked)
{
    StoreYesNo("expand_new_shares", i_checked);
}

void OptionsPages::OnOpenGroupsOnUserAddClicked(bool i_checked)
{
    StoreYesNo("open_groups_on_user_add", i_checked);
}

void OptionsPages::OnShowEventButtonsClicked(bool i_checked)
{
    StoreYesNo("show_event_buttons", i_checked);
}

void OptionsPages::OnDownloadFoldersOnDoubleClickClicked(bool i_checked)
{
    StoreYesNo("download_folders_on_double_click", i_checked);
}

void OptionsPages::OnLogRoomChatCheckBoxClicked(bool i_checked)
{
    // Room and private chat are switched separately; both start as "yes".
    StoreYesNo("log_room_chat", i_checked);
}

void OptionsPages::OnLogPrivateChatCheckBoxClicked(bool i_checked)
{
    StoreYesNo("log_private_chat", i_checked);
}

void OptionsPages::OnUserLevelLoggingClicked(bool i_checked)
{
    StoreYesNo("user_level_logging", i_checked);
}
