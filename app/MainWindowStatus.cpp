// The main window's status: title, application and tray icons, balloons, the
// reactions to the server connection's state and the windows opened for
// messages from the server.
#include "MainWindow.h"

#include "BuildVersion.h"
#include "NewVersionDialog.h"
#include "server/AwayManager.h"
#include "server/Server.h"
#include "store/Settings.h"
#include "ui_MainWindow.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/Prompts.h"
#include "ui_services/ResourceIcon.h"
#include "views/rooms/ChatForm.h"
#include "views/rooms/ChatsForm.h"
#include "views/users/AdminMessageDialog.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QStatusBar>

namespace {

const char* const kOfflineIcon = ":/icons/offline_icon";

struct Box {
    QString m_title;
    QString m_text;
};

Box LoginFailureBox(const QString& i_reason)
{
    const QString advice = " Please change your login settings in the Options tab and try reconnecting.";
    if (i_reason == QLatin1String("INVALIDPASS"))
        return {"Login Failure: Wrong Password",
                "Login failed. The password you supplied does not match your username." + advice};
    if (i_reason == QLatin1String("INVALIDUSERNAME"))
        return {"Login Failure: Username is Invalid", "Login failed. The username you supplied is invalid." + advice};
    return {"Login Failure", QString("Login failed. Reported failure reason: %1.").arg(i_reason) + advice};
}

bool IsKnownLoginFailure(const QString& i_reason)
{
    return i_reason == QLatin1String("INVALIDPASS") || i_reason == QLatin1String("INVALIDUSERNAME");
}

// Shows an information box once the receiver that asks for it has returned:
// a box runs an event loop of its own, in which the server connection must
// be free to go on without the receiver still on the stack.
void InformLater(QWidget* ip_parent, const QString& i_title, const QString& i_text)
{
    QMetaObject::invokeMethod(
        ip_parent, [ip_parent, i_title, i_text] { Prompts::Obj().Information(ip_parent, i_title, i_text); },
        Qt::QueuedConnection);
}

// A window of its own that stays above the others.
void ShowOnTop(QWidget* ip_window)
{
    ip_window->setWindowFlags(ip_window->windowFlags() | Qt::WindowStaysOnTopHint);
    ip_window->show();
}

} // namespace

bool MainWindow::IsActiveWindow() const
{
    return isActiveWindow();
}

bool MainWindow::IsLoggedIn() const
{
    return gp_server && gp_server->IsConnected();
}

bool MainWindow::IsAbruptlyDisconnected() const
{
    return gp_server && gp_server->IsAbruptlyDisconnected();
}

// Stays until another message replaces it: the port is unusable for the
// whole run.
void MainWindow::ShowListeningProblem(const QString& i_text)
{
    statusBar()->showMessage(i_text);
}

// The same QIcon for a path every time: the event alert sets the icons again
// every second while the window is inactive.
void MainWindow::SetApplicationIcon(const QString& i_path)
{
    const QIcon& icon = ResourceIcon(i_path);
    QApplication::setWindowIcon(icon);
    setWindowIcon(icon);
    if (mp_tray->IsAvailable())
        mp_tray->SetIcon(i_path);
}

void MainWindow::ResetApplicationIcon()
{
    if (!IsLoggedIn())
        SetApplicationIcon(kOfflineIcon);
    else if (AwayManager::Obj()->IsAway() && Settings::IsYes("show_away_status_in_application_icon"))
        SetApplicationIcon(":/icons/away_icon");
    else
        SetApplicationIcon(":/icons/online_icon");
}

// Every balloon passes here. Desktop notification servers read a subset of
// markup in the body, and balloon texts carry other users' names and words,
// so the three characters that make markup are escaped, once, here.
void MainWindow::PopupAlert(const QString& i_text)
{
    if (!mp_tray->IsAvailable())
        return;
    QString text = i_text;
    text.replace('&', QLatin1String("&amp;")).replace('<', QLatin1String("&lt;")).replace('>', QLatin1String("&gt;"));
    mp_tray->ShowMessage(QString(), text, 10000);
}

void MainWindow::SetTrayIconVisible(bool i_visible)
{
    mp_tray->SetVisible(i_visible);
}

void MainWindow::UseTrayIcon(TrayIcon* ip_tray)
{
    mp_tray = ip_tray ? ip_tray : &m_systemTray;
}

// The tray shows the offline image until the connection changes it; it stays
// hidden until the setting shows it.
void MainWindow::InitTrayIcon()
{
    if (mp_tray->IsAvailable())
        mp_tray->SetIcon(kOfflineIcon);
}

// Before the load, so that the loaded name sets the title.
void MainWindow::WatchUsername()
{
    Settings::Watch(this, "username", &MainWindow::OnUsernameChanged, PathConnected);
}

void MainWindow::OnUsernameChanged(Item i_key)
{
    const QString name = i_key["global_value"].AsString();
    Form().usernameEdit->setText(name);
    setWindowTitle(QString("LarkspurQt build %1 [%2]").arg(BuildNumberText(g_currentVersion), name));
}

void MainWindow::ConnectServerState()
{
    connect(gp_server, &Server::Connected, this, &MainWindow::OnConnected);
    connect(gp_server, &Server::Connecting, this, &MainWindow::OnConnecting);
    connect(gp_server, &Server::Disconnected, this, &MainWindow::OnDisconnected);
}

void MainWindow::ConnectServerMessages()
{
    connect(gp_server, &Server::ConnectionFailed, this, &MainWindow::OnConnectionFailed);
    connect(gp_server, &Server::LoggedInElsewhere, this, &MainWindow::OnLoggedInElsewhere);
    connect(gp_server, &Server::PasswordChanged, this, &MainWindow::OnPasswordChanged);
}

void MainWindow::SetConnectActionText(const QString& i_text)
{
    if (actionBar)
        actionBar->SetWidgetActionText(Form().loginOptionsTab, "connect_disconnect", i_text);
}

// Whether this attempt follows a lost login is read as it starts: the server
// connection marks a connection as ending abruptly from the moment its
// socket connects, so by the time a login is refused the mark no longer
// tells a first login from a reconnect.
void MainWindow::OnConnecting()
{
    m_reconnecting = IsAbruptlyDisconnected();
    SetConnectActionText("Connecting...");
}

void MainWindow::OnConnected()
{
    SetConnectActionText("Disconnect");
    ResetApplicationIcon();
    if (gp_server)
        gp_server->GetOwnPrivilegesStatus();
}

void MainWindow::OnDisconnected()
{
    SetConnectActionText("Connect");
    SetApplicationIcon(kOfflineIcon);
}

// A failed reconnect after a lost connection stays silent unless the server
// refused the name or the password.
void MainWindow::OnConnectionFailed(QString i_reason)
{
    SetConnectActionText("Connect");
    if (IsKnownLoginFailure(i_reason) || !m_reconnecting) {
        const Box box = LoginFailureBox(i_reason);
        InformLater(this, box.m_title, box.m_text);
    }
}

void MainWindow::OnLoggedInElsewhere()
{
    QMetaObject::invokeMethod(
        this,
        [] {
            QMessageBox box;
            box.setTextFormat(Qt::PlainText);
            box.setWindowTitle("Logged In Elsewhere");
            box.setText("Your Larkspur account was used to log in elsewhere.");
            box.setWindowFlags(Qt::WindowStaysOnTopHint);
            Prompts::Obj().Exec(box);
        },
        Qt::QueuedConnection);
}

void MainWindow::OnPasswordChanged(QString /*i_newPassword*/)
{
    InformLater(this, "Password Changed", "Your password was successfully changed.");
}

// The chat view renders, logs and announces the message itself.
void MainWindow::OnPrivateChat(QString i_user, QString i_chat, time_t /*i_time*/, bool /*i_spontaneous*/)
{
    if (!chatsForm)
        return;
    if (ChatForm* chat = chatsForm->GetChatForm(i_user))
        chat->AddChat(i_user, i_chat);
}

// One window per message, above the others, without blocking.
void MainWindow::OnAdminMessage(QString i_message)
{
    auto* dialog = new AdminMessageDialog(i_message, this);
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    dialog->show();
}

// One version request after the first login of the run.
void MainWindow::CheckForUpdates()
{
    m_updateChecker.Init(g_currentVersion);
    connect(&m_updateChecker, &UpdateChecker::NewVersion, this, &MainWindow::OnNewVersion);
}

void MainWindow::OnNewVersion(qint64 i_version, QString i_downloadLink, QStringList i_description)
{
    ShowOnTop(new NewVersionDialog(i_version, i_downloadLink, i_description, this));
}

// Only a single click brings the window back; the icon has no menu.
void MainWindow::OnTrayIconActivated(QSystemTrayIcon::ActivationReason i_reason)
{
    if (i_reason != QSystemTrayIcon::Trigger)
        return;
    showNormal();
    activateWindow();
}
