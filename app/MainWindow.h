#pragma once

#include "server/UpdateChecker.h"
#include "store/Event.h"
#include "ui_services/ApplicationHost.h"
#include "ui_services/TrayIcon.h"

#include <QMainWindow>
#include <QStringList>
#include <QSystemTrayIcon>
#include <ctime>
#include <memory>

class AppearanceOptions;
class OptionsPages;
class SoundOptions;
class Ui_MainWindow;
class UserInfoOptions;
class UserListImport;

// The main window. Its Init() makes every component of the program, in an
// order that lets each connect to those made before it; its destructor shuts
// them down.
class MainWindow : public QMainWindow, public DataHandler, public ApplicationHost {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* ip_parent = nullptr);
    ~MainWindow() override;

    void Init();

    // Saves the state. Does nothing once the shutdown has made its last save.
    virtual void SaveData();

    // The window's widgets, built by its form.
    Ui_MainWindow& Form();

    // What the tool bars ask of the window.
    bool IsInitialized() const override;
    bool IsActiveWindow() const override;
    bool IsLoggedIn() const override;
    void SetApplicationIcon(const QString& i_path) override;
    void ResetApplicationIcon() override;
    void PopupAlert(const QString& i_text) override;

    // Shows or hides the tray icon.
    void SetTrayIconVisible(bool i_visible);
    // Puts another tray (not owned) in the place of the desktop's; tests use
    // a recorder, since the offscreen platform has no tray.
    void UseTrayIcon(TrayIcon* ip_tray);

public slots:
    // The server connection's state and messages.
    void OnConnecting();
    void OnConnected();
    void OnDisconnected();
    void OnConnectionFailed(QString i_reason);
    void OnLoggedInElsewhere();
    void OnPasswordChanged(QString i_newPassword);
    void OnPrivateChat(QString i_user, QString i_chat, time_t i_time, bool i_spontaneous);
    void OnAdminMessage(QString i_message);
    void OnNewVersion(qint64 i_version, QString i_downloadLink, QStringList i_description);
    void OnTrayIconActivated(QSystemTrayIcon::ActivationReason i_reason);

    // The tool bar actions of the Login and File Sharing pages, the share
    // scans and the dialog buttons of the Options pages.
    void OnToolBarActionTriggered(QWidget* ip_widget, QString i_action);
    void OnSharedFolderScanningStarted();
    void OnSharedFilesRescanned(int i_filesAdded, int i_filesRemoved);
    void OnImportUserListClicked();
    void OnUserListImported(bool i_imported);
    void OnEditExcludedDownloadExtensionsClicked();
    void OnSelectColors();
    void OnChatFilterWordsButtonClicked();

public:
    // The window as the size memory sees it.
    class SizeProxy;

protected:
    void moveEvent(QMoveEvent* ip_event) override;
    void resizeEvent(QResizeEvent* ip_event) override;

private slots:
    void EveryFiveMinutes();
    void EveryHour();

private:
    void ConnectSharedTimers();
    void CreateServer();
    void LoadData();
    void RunFirstStartDialogs();
    void ForgetSizesWhenAsked();
    void DeleteOwnWindows();
    static QString SnapshotPrefix();

    // The context tool bar with its away and supporter buttons.
    void InitActionBar();

    // Status, tray and alerts.
    void ConnectServerState();
    void InitTrayIcon();
    void ConnectServerMessages();
    void CheckForUpdates();
    void WatchUsername();
    void OnUsernameChanged(Item i_key);
    void SetConnectActionText(const QString& i_text);
    bool IsAbruptlyDisconnected() const;
    // A listening port that could not be bound, in the status bar.
    void ShowListeningProblem(const QString& i_text);

    // Tool bar actions and shared folders.
    void DeclareActionSets();
    void DeclareChatActionSets();
    void FollowSharedFolders();
    void ConnectSharedFolderScans();
    void FollowExcludedDownloadExtensions();
    void ConnectSharingButtons();
    void CreateFilterWordsDialog();
    void ChooseDownloadFolder();
    void LoginAs();
    void OnExcludedDownloadExtensionAddedOrRemoved(Item i_extension);

    Ui_MainWindow* mp_ui = nullptr;
    // The Options pages' controls; a child of the window.
    OptionsPages* mp_optionsPages = nullptr;
    // Imports the older client's user list; a child of the window.
    UserListImport* mp_userListImport = nullptr;
    std::unique_ptr<AppearanceOptions> mp_appearanceOptions;
    std::unique_ptr<SoundOptions> mp_soundOptions;
    std::unique_ptr<UserInfoOptions> mp_userInfoOptions;
    std::unique_ptr<SizeProxy> mp_sizeProxy;
    SystemTrayIcon m_systemTray;
    TrayIcon* mp_tray = &m_systemTray;
    UpdateChecker m_updateChecker;
    // The login under way follows a connection that was lost.
    bool m_reconnecting = false;
    bool m_initialized = false;
    // The window is the application's host for as long as it exists.
    ApplicationHostSeat m_hostSeat{this};
};

extern MainWindow* mainWindow;
