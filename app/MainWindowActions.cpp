// The main window's tool bar actions of the Login and File Sharing pages, the
// share scan dialogs, the excluded download extensions and the dialog buttons
// of the Options pages.
#include "MainWindow.h"

#include "ChangeListeningPortDialog.h"
#include "ChangePasswordDialog.h"
#include "LoginAsDialog.h"
#include "SharedFolderList.h"
#include "UserListImport.h"
#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/Settings.h"
#include "ui_MainWindow.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/Prompts.h"
#include "views/browse/ExcludedExtensionsDialog.h"
#include "views/browse/SharedFilesRescannedDialog.h"
#include "views/browse/SharedFolderScanningInProgressDialog.h"
#include "views/rooms/ChatForm.h"
#include "views/rooms/ChatsForm.h"
#include "views/rooms/ColorSelectionDialog.h"
#include "views/rooms/FilterWordsDialog.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace {

const char* const kBrowseIcon = ":/icons/browse_icon";
// The login actions' icon is written without the slash; the resource system
// finds the same icon.
const char* const kLoginIcon = ":icons/online_icon";
const char* const kImportTitle = "Importing user list from original Larkspur client";

} // namespace

// A set is built up by naming it in AddSetAction and is then tied to its options page by
// RegisterWidget, so the set name must be spelled alike in both. The action ids are a contract
// too: OnToolBarActionTriggered compares them letter for letter, and an id it doesn't know is
// ignored without a message.
void MainWindow::DeclareActionSets()
{
    actionBar->AddSetAction("shared_folders", "set_download_folder", "Set Download Folder", kBrowseIcon, false);
    actionBar->AddSetAction("shared_folders", "share_folder", "Share Folder", kBrowseIcon, false);
    actionBar->AddSetAction("shared_folders", "rescan_shares", "Rescan Shares", kBrowseIcon, false);
    actionBar->RegisterWidget(Form().fileSharingOptionsTab, "shared_folders");
    // "Connect" is only the starting label. SetConnectActionText finds this action by its page and
    // id and rewrites the text to "Connecting...", "Disconnect" or back to "Connect" as the
    // server's state changes.
    actionBar->AddSetAction("login_options", "connect_disconnect", "Connect", kLoginIcon, false);
    actionBar->AddSetAction("login_options", "login_as", "Login As", kLoginIcon, false);
    actionBar->AddSetAction("login_options", "set_listening_port", "Change Listening Port", kLoginIcon, false);
    actionBar->AddSetAction("login_options", "change_password", "Change Password", kLoginIcon, false);
    actionBar->RegisterWidget(Form().loginOptionsTab, "login_options");
    connect(actionBar, &ActionSetToolBar::ActionTriggered, this, &MainWindow::OnToolBarActionTriggered);
}

// The chat views register these sets' widgets and handle their actions.
void MainWindow::DeclareChatActionSets()
{
    // These ids match no branch of OnToolBarActionTriggered, so triggering them does nothing in
    // the window itself.
    actionBar->AddSetAction("chat_log", "clear_chat_log", "Clear Log", ":/icons/empty_note_icon", false);
    actionBar->AddSetAction("chat_log", "open_log_folder", "Open Log Folder", kBrowseIcon, false);
    actionBar->AddSetAction("user_chat", "user_chat_log", "Chat Log", ":/icons/note_icon", false);
}

// The id alone decides: no other set uses these ids.
void MainWindow::OnToolBarActionTriggered(QWidget* /*ip_widget*/, QString i_action)
{
    if (i_action == QLatin1String("share_folder")) {
        SharedFolderList::OpenFolderDialog(Item(), this);
    } else if (i_action == QLatin1String("set_download_folder")) {
        ChooseDownloadFolder();
    } else if (i_action == QLatin1String("rescan_shares")) {
        // Without a shares manager the request is dropped.
        if (sharedFoldersManager)
            sharedFoldersManager->RescanShares();
    } else if (i_action == QLatin1String("login_as")) {
        LoginAs();
    } else if (i_action == QLatin1String("set_listening_port")) {
        // The dialog lives on the stack, so it is destroyed as soon as Exec has returned and this
        // branch ends.
        ChangeListeningPortDialog dialog(this);
        Prompts::Obj().Exec(dialog);
    } else if (i_action == QLatin1String("connect_disconnect")) {
        // IsLoggedIn() is true only when gp_server is set, so Disconnect() needs no check of its
        // own; the other branch has to test the pointer before connecting.
        if (IsLoggedIn())
            gp_server->Disconnect();
        else if (gp_server)
            gp_server->Connect();
    } else if (i_action == QLatin1String("change_password")) {
        ChangePasswordDialog dialog(nullptr);
        Prompts::Obj().Exec(dialog);
    } else if (i_action == QLatin1String("message_user") && chatsForm) {
        chatsForm->GetChatForm(actionBar->GetKey("user"))->Focus();
    }
}

// Refuses while the connection is up, so the login dialog opens only when IsLoggedIn() is false,
// which includes the case of no server object.
void MainWindow::LoginAs()
{
    if (IsLoggedIn()) {
        Prompts::Obj().Information(this, "Cannot change username while online",
                                   "You must be disconnected from the Larkspur server to change your username.");
        return;
    }
    LoginAsDialog dialog(false, this);
    Prompts::Obj().Exec(dialog);
}

void MainWindow::ChooseDownloadFolder()
{
    // On Windows the path is turned to forward slashes before it is stored, so C:\Music\New is
    // kept as C:/Music/New.
    const QString folder = QDir::fromNativeSeparators(Prompts::Obj().ExistingDirectory(this, "Set Download Folder"));
    // An empty answer leaves both the stored folder and the field as they were.
    if (folder.isEmpty())
        return;
    Settings::Set("download_folder", folder);
    Form().downloadFolderEdit->setText(folder);
}

// Before the load, so that the rows fill as the load replays the folders.
void MainWindow::FollowSharedFolders()
{
    new SharedFolderList(Form().sharedFoldersList, this);
}

// Needs sharedFoldersManager to exist already: connecting from a null sender makes no connection,
// and neither scan dialog would then appear.
void MainWindow::ConnectSharedFolderScans()
{
    connect(sharedFoldersManager, &SharedFoldersManager::SharedFilesRescanned, this,
            &MainWindow::OnSharedFilesRescanned);
    connect(sharedFoldersManager, &SharedFoldersManager::FolderScanningStarted, this,
            &MainWindow::OnSharedFolderScanningStarted);
}

void MainWindow::OnSharedFolderScanningStarted()
{
    // Shown without waiting for an answer, so the slot returns at once to the manager that emitted
    // the signal.
    auto* dialog = new SharedFolderScanningInProgressDialog(this);
    dialog->show();
}

// Each finished rescan gets a window of its own. With 3 and 0 it reads "3 files added." and "0
// files removed."; a rescan that changed nothing is reported as well.
void MainWindow::OnSharedFilesRescanned(int i_filesAdded, int i_filesRemoved)
{
    auto* dialog = new SharedFilesRescannedDialog(this);
    dialog->Append(QString("%1 files added.").arg(i_filesAdded));
    dialog->Append(QString("%1 files removed.").arg(i_filesRemoved));
    dialog->setWindowTitle("Shared Files Rescanned");
    dialog->show();
}

// Explains first, then asks for the file, and starts the import only if a path was given. The
// result isn't known here: it arrives through the importer's Finished signal, which
// OnUserListImported turns into a message.
void MainWindow::OnImportUserListClicked()
{
    Prompts::Obj().Information(
        this, kImportTitle,
        "To import your user list, your original Larkspur client must be set not to save configuration data to "
        "the registry (under Options->General), and the kinroll.cfg file must then be located on your computer. "
        "The next dialog will ask you to navigate to the exact location of the kinroll.cfg file.");
    const QString path = QDir::fromNativeSeparators(
        Prompts::Obj().OpenFileName(this, "Find User List Configuration File", QString(), "kinroll.cfg"));
    if (path.isEmpty())
        return;
    mp_userListImport->Start(path);
}

// Once every user of the file is on the list, or the file was refused.
void MainWindow::OnUserListImported(bool i_imported)
{
    Prompts::Obj().Information(this, kImportTitle,
                               i_imported ? "Import successful." : "Import could not be completed successfully.");
}

// After the load; the direct call shows the loaded extensions.
void MainWindow::FollowExcludedDownloadExtensions()
{
    Type* extensions = d.GetType("excluded_download_extension");
    // Adding and removing share one handler, because it rebuilds the whole text and doesn't need
    // to know which extension changed.
    extensions->m_itemAddedEvent.AddHandler(
        new EventHandler<MainWindow, Item>(this, &MainWindow::OnExcludedDownloadExtensionAddedOrRemoved));
    extensions->m_itemRemovedEvent.AddHandler(
        new EventHandler<MainWindow, Item>(this, &MainWindow::OnExcludedDownloadExtensionAddedOrRemoved));
    // The empty Item is only a placeholder, as the handler ignores its argument.
    OnExcludedDownloadExtensionAddedOrRemoved(Item());
}

// Reads the full list again on each change, so the field can't drift from the store. Extensions
// mp3 and tmp give "mp3 tmp", and an empty list clears the field.
void MainWindow::OnExcludedDownloadExtensionAddedOrRemoved(Item /*i_extension*/)
{
    QStringList extensions;
    for (const Item& extension : g("excluded_download_extension"))
        extensions << extension.AsString();
    Form().excludedExtensionsEdit->setText(extensions.join(' '));
}

void MainWindow::OnEditExcludedDownloadExtensionsClicked()
{
    // The result of new is not kept: the lines below reach the dialog through
    // excludedExtensionsDialog, so its constructor must set that pointer. While the pointer stays
    // set, later clicks show the same dialog again.
    if (!excludedExtensionsDialog)
        new ExcludedExtensionsDialog(this);
    excludedExtensionsDialog->show();
    excludedExtensionsDialog->setFocus(Qt::OtherFocusReason);
}

// Unlike the excluded extensions dialog, a new one is made for each click.
void MainWindow::OnSelectColors()
{
    (new ColorSelectionDialog(this))->show();
}

void MainWindow::OnChatFilterWordsButtonClicked()
{
    // Relies on CreateFilterWordsDialog having made the dialog; the button is connected only after
    // that, so a click can't come too early.
    FilterWordsDialog::Obj()->setVisible(true);
}

void MainWindow::ConnectSharingButtons()
{
    Ui_MainWindow& form = Form();
    connect(form.importUserListButton, &QPushButton::clicked, this, &MainWindow::OnImportUserListClicked);
    // Made once and reused for each import. The button is connected just above, but its click can
    // only be handled after this method has returned to the event loop, when the pointer is set.
    mp_userListImport = new UserListImport(this);
    connect(mp_userListImport, &UserListImport::Finished, this, &MainWindow::OnUserListImported);
    connect(form.editExcludedExtensionsButton, &QPushButton::clicked, this,
            &MainWindow::OnEditExcludedDownloadExtensionsClicked);
    connect(form.selectColorsButton, &QPushButton::clicked, this, &MainWindow::OnSelectColors);
}

// The chat filter-word dialog lives as long as the window.
void MainWindow::CreateFilterWordsDialog()
{
    // Must come before the connect below, since the button's slot fetches the dialog through Obj()
    // without creating one here.
    new FilterWordsDialog(this);
    connect(Form().chatFilterWordsButton, &QPushButton::clicked, this, &MainWindow::OnChatFilterWordsButtonClicked);
}
