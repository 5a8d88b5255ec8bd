#include "MainWindow.h"

#include "AppearanceOptions.h"
#include "BuildVersion.h"
#include "LoginAsDialog.h"
#include "MainWindowSizeProxy.h"
#include "OptionsPages.h"
#include "SettingsSchema.h"
#include "SoundOptions.h"
#include "UserInfoOptions.h"
#include "peers/DNetManager.h"
#include "peers/PeerMessenger.h"
#include "peers/PeerServerLink.h"
#include "server/PortForwarder.h"
#include "server/Server.h"
#include "server/WishListSearcher.h"
#include "shares/SharedFoldersManager.h"
#include "store/DataSaver.h"
#include "store/DelayedInvoker.h"
#include "store/ExtendedAsciiTranslator.h"
#include "store/Log.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "transfers/TransferQueueManager.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/DiagnosticsForm.h"
#include "ui_services/EventToolBar.h"
#include "ui_services/Prompts.h"
#include "ui_services/SizeManager.h"
#include "ui_services/TabFocus.h"
#include "views/browse/AddSharedFolderDialog.h"
#include "views/browse/SharesForm.h"
#include "views/rooms/ChatsForm.h"
#include "views/rooms/RoomsForm.h"
#include "views/search/SearchForm.h"
#include "views/transfers/TransfersForm.h"
#include "views/users/UserListForm.h"
#include "views/users/UserNoteDialog.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <memory>
#include <vector>

namespace {

// Deletes a component and clears the global pointer that names it, so that
// nothing reaches it after the shutdown.
template <class T>
void DeleteComponent(T*& io_global)
{
    T* component = io_global;
    io_global = nullptr;
    delete component;
}

} // namespace

MainWindow* mainWindow = nullptr;

MainWindow::MainWindow(QWidget* ip_parent) : QMainWindow(ip_parent)
{
    Q_INIT_RESOURCE(larkspur);
    mainWindow = this;
    mp_ui = new Ui_MainWindow;
    mp_sizeProxy = std::make_unique<SizeProxy>();
    mp_ui->setupUi(this);
    m_initialized = false;
    SetApplicationIcon(":/icons/offline_icon");
    mp_ui->sharedFoldersList->setHeaderLabels({"Shared folder", "Accessible to"});
    mp_ui->sharedFoldersList->setColumnWidth(0, 400);
    g_currentVersion = 20131106;
}

Ui_MainWindow& MainWindow::Form()
{
    return *mp_ui;
}

// The shutdown: the last save, then the components in the reverse of the
// order in which they depend on each other.
MainWindow::~MainWindow()
{
    ForgetSizesWhenAsked();
    SaveData();
    g_showIsOver = true;
    DeleteOwnWindows();
    if (gp_server)
        gp_server->Disconnect();
    DeleteComponent(transferQueueManager);
    DeleteComponent(sharedFoldersManager);
    DeleteComponent(delayedInvoker);
    DeleteComponent(dnetManager);
    DeleteComponent(peerMessenger);
    DeleteComponent(gp_server);
    DeleteComponent(dataSaver);
    DeleteComponent(extendedAsciiTranslator);
    TimerManager::Shutdown();
    delete mp_ui;
    mp_ui = nullptr;
    DeleteComponent(diagnosticsForm);
    DeleteComponent(sizeManager);
    if (mainWindow == this)
        mainWindow = nullptr;
}

// Windows made without a parent that delete themselves when closed (a
// user's note, a folder's files) and are still open go before the components
// they show.
void MainWindow::DeleteOwnWindows()
{
    std::vector<QPointer<QWidget>> open;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && !window->parentWidget() && window->testAttribute(Qt::WA_DeleteOnClose))
            open.emplace_back(window);
    for (const QPointer<QWidget>& window : open)
        delete window.data();
}

// The start-up. Components are made here in this order because each one
// connects, when it is made, to those made before it.
void MainWindow::Init()
{
    setWindowTitle(QString("LarkspurQt build %1").arg(BuildNumberText(g_currentVersion)));

    // Before the load: the components, the saved types and their defaults.
    new DataSaver;
    CreateServer();
    Settings::DeclareTypes();
    dataSaver->AddSavedType("global");
    dataSaver->AddSavedByConnectionType("global_value", "global");
    Server::CreateData();
    SettingsSchema::DeclareTypes();
    qRegisterMetaType<Item>("Item");
    ConnectServerState();
    InitActionBar();
    DeclareActionSets();
    new PeerMessenger(std::make_unique<ServerPeerLink>());
    connect(peerMessenger, &PeerMessenger::ListeningPortUnavailable, this, &MainWindow::ShowListeningProblem);
    new DelayedInvoker(nullptr);
    new DNetManager(*gp_server, peerMessenger);
    new SharedFoldersManager(this);
    InitTrayIcon();
    connect(gp_server, &Server::PrivateChat, this, &MainWindow::OnPrivateChat);
    FollowSharedFolders();
    new SizeManager(nullptr);
    auto* diagnostics = new DiagnosticsForm();
    diagnostics->Init();
    diagnostics->RegisterLoggableItemType("user");
    new TransferQueueManager;
    transfersForm->Init();
    sharesForm->Init();
    searchForm->Init();
    new WishListSearcher(this);
    setContextMenuPolicy(Qt::NoContextMenu);
    auto* events = new EventToolBar();
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, events);
    WatchUsername();
    ConnectServerMessages();
    SettingsSchema::WriteFirstDefaults();
    // The palette before any colour setting applies; the colour defaults
    // are taken from it.
    mp_appearanceOptions = std::make_unique<AppearanceOptions>(Form());
    mp_appearanceOptions->KeepDefaultPalette();
    SettingsSchema::WriteColorDefaults(mp_appearanceOptions->DefaultPalette());
    mp_appearanceOptions->ConnectDefaultColorsButton();
    SettingsSchema::WriteSecondDefaults(QApplication::font());
    // The Options controls that store their value again at start, and the obfuscated port.
    mp_optionsPages = new OptionsPages(Form(), this);
    connect(mp_optionsPages, &OptionsPages::TrayIconShown, this, &MainWindow::SetTrayIconVisible);
    connect(mp_optionsPages, &OptionsPages::AwayStatusDisplayChanged, this, &MainWindow::ResetApplicationIcon);
    mp_optionsPages->ConnectFirst();
    new ExtendedAsciiTranslator();
    // The code-page and server-port boxes of the Options pages.
    mp_optionsPages->FillCodePageBox();
    userListForm->Init();
    mp_optionsPages->FillServerPortBox();

    LoadData();

    // After the load: the settings applied, the periodic work started.
    mp_optionsPages->AddDiagnosticsTabWhenShown();
    Form().roomsForm->Init();
    mp_optionsPages->SelectStoredCodePage();
    mp_appearanceOptions->ApplyStoredColors();
    mp_appearanceOptions->ApplyStoredFont();
    Settings::Set("data_version", "1");
    // The Options pages show the loaded settings; the tray, the ports and the first tab.
    mp_optionsPages->FillFromSettings();
    mp_optionsPages->FillMinimizeToTray();
    mp_optionsPages->ShowListeningPort();
    mp_optionsPages->SelectFirstOpenTab();
    sizeManager->RegisterResizableWindow("main_window", mp_sizeProxy.get());
    ConnectSharedTimers();
    connect(&m_systemTray, &SystemTrayIcon::Activated, this, &MainWindow::OnTrayIconActivated);
    UserNoteDialog::Init();
    activateWindow();
    sharedFoldersManager->Init();
    ConnectSharedFolderScans();
    RegisterWidgetForTabFocus(Form().usernameEdit, 1);
    RegisterWidgetForTabFocus(Form().sharedFoldersList, 1);
    chatsForm->Init();
    SettingsSchema::DeclareChatLogType();
    DeclareChatActionSets();
    mp_optionsPages->FillEmptyShareMessage();
    CheckForUpdates();
    // The rest of the Options pages: the buttons, the administrator messages,
    // the excluded extensions, the event sounds, the user information, the
    // font buttons and the colour handler; the server port; then the filter
    // words and the style, applied before its box is connected.
    mp_optionsPages->ConnectButtons();
    connect(gp_server, &Server::AdminMessage, this, &MainWindow::OnAdminMessage);
    FollowExcludedDownloadExtensions();
    mp_soundOptions = std::make_unique<SoundOptions>(Form(), this);
    mp_soundOptions->ShowSoundFiles();
    mp_soundOptions->ConnectWidgets();
    mp_userInfoOptions = std::make_unique<UserInfoOptions>(Form(), this);
    mp_userInfoOptions->ShowUserInfo();
    mp_userInfoOptions->ConnectWidgets();
    mp_appearanceOptions->ConnectFontButtons();
    mp_appearanceOptions->WatchColorSettings();
    mp_optionsPages->ShowServerPort();
    CreateFilterWordsDialog();
    ConnectSharingButtons();
    mp_appearanceOptions->ApplyStoredStyle();

    if (Settings::Get("username").isEmpty())
        RunFirstStartDialogs();
    if (!Settings::Get("username").isEmpty())
        gp_server->Connect();
    m_initialized = true;
}

// The first start: a user name and password, then the offer to share a
// folder, then where to share more later. Cancelling any of them goes on.
void MainWindow::RunFirstStartDialogs()
{
    {
        LoginAsDialog login(true);
        Prompts::Obj().Exec(login);
    }
    const QMessageBox::StandardButton share =
        Prompts::Obj().Question(nullptr, "Share a folder?",
                                "Many Larkspur users require that you share something before downloading from them. "
                                "Would you like to share a folder now?",
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // The dialog deletes itself when closed; otherwise the window does.
    if (share == QMessageBox::Yes)
        Prompts::Obj().Exec(*new AddSharedFolderDialog(Item(), this));
    Prompts::Obj().Information(nullptr, "In the future",
                               "You can always share additional folders by clicking the Share Folder button when "
                               "viewing the Options->File Sharing tab.");
}

// At the user's request the remembered sizes are forgotten at exit, and the
// request with them.
void MainWindow::ForgetSizesWhenAsked()
{
    if (!sizeManager || Settings::Get("reset_size_settings") != "yes")
        return;
    sizeManager->ClearSizeSettings();
    Settings::Key("reset_size_settings").Remove();
}

void MainWindow::CreateServer()
{
    new Server;
    if (!portForwarder)
        new PortForwarder;
    connect(gp_server, &Server::UPnPDiscoveryRequested, portForwarder, &PortForwarder::InitUPnP);
    connect(gp_server, &Server::UPnPPortMappingRequested, portForwarder, &PortForwarder::AddUPnPPortMapping);
    connect(gp_server, &Server::NatPMPPortMappingRequested, portForwarder, &PortForwarder::AddNatPMPPortMapping);
}

QString MainWindow::SnapshotPrefix()
{
    return QDir::homePath() + "/.Larkspur";
}

// Saved values replace the defaults; an unreadable store is reported and the
// start goes on without it.
void MainWindow::LoadData()
{
    const QString prefix = SnapshotPrefix();
    Log("Configuration Data", 1, QString("Loading configuration data from %1").arg(prefix));
    try {
        dataSaver->Load(prefix);
        Log("Configuration Data", 1, "Data loaded successfully.");
    } catch (const DataLoadFailure&) {
        Log("Configuration Data", 1, "Failure to load configuration data.");
        Prompts::Obj().Information(this, "Error loading configuration data",
                                   "Your client configuration data could not be loaded. Starting from scratch...");
    }
}

bool MainWindow::IsInitialized() const
{
    return m_initialized;
}

void MainWindow::SaveData()
{
    if (g_showIsOver || !dataSaver)
        return;
    d.RemoveDisconnectedItems();
    dataSaver->Save(SnapshotPrefix());
}

void MainWindow::ConnectSharedTimers()
{
    TimerManager* timers = TimerManager::Obj();
    if (!timers)
        return;
    connect(timers->everyFiveMinutes, &QTimer::timeout, this, &MainWindow::EveryFiveMinutes);
    connect(timers->everyHour, &QTimer::timeout, this, &MainWindow::EveryHour);
}

// The five-minute clean-up of unconnected items.
void MainWindow::EveryFiveMinutes()
{
    d.RemoveDisconnectedItems();
}

void MainWindow::EveryHour()
{
    SaveData();
}
