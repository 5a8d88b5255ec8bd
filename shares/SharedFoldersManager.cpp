#include "SharedFoldersManager.h"

#include "SharesSchema.h"
#include "server/Server.h"
#include "store/Settings.h"

#include <QDir>

SharedFoldersManager* sharedFoldersManager = nullptr;

SharedFoldersManager::SharedFoldersManager(QObject* ip_parent) : QObject(ip_parent)
{
    sharedFoldersManager = this;
    SharesSchema::Declare();
    Settings::Set("shared_folder_counter", "1");
    if (gp_server) {
        connect(gp_server, &Server::Connected, this, &SharedFoldersManager::OnConnectedToServer);
        connect(gp_server, &Server::ReceivedUserStats, this, &SharedFoldersManager::OnReceivedUserStats);
    }
}

SharedFoldersManager::~SharedFoldersManager()
{
    if (sharedFoldersManager == this)
        sharedFoldersManager = nullptr;
}

void SharedFoldersManager::Init()
{
}

Item SharedFoldersManager::AddSharedFolder(const QString& i_path)
{
    Type* folders = d.GetType("shared_folder");
    if (const Item existing = folders->HasItem(Value(i_path)); existing.IsNotNull())
        return existing;
    const Item folder = folders->GetItem(Value(i_path));
    NumberShare(folder, i_path);
    emit FolderScanningStarted();
    emit FolderScanningFinished();
    return folder;
}

// A share's number and name, "[n]name", with n taken from the counter.
void SharedFoldersManager::NumberShare(const Item& i_folder, const QString& i_path)
{
    const int number = Settings::Get("shared_folder_counter").toInt();
    Settings::Set("shared_folder_counter", QString::number(number + 1));
    const QString id = QString("[%1]%2").arg(number).arg(QDir(i_path).dirName());
    i_folder.Connect(d.GetType("shared_folder_id")->GetItem(Value(id)));
}

void SharedFoldersManager::RescanShares()
{
    emit FolderScanningStarted();
    emit FolderScanningFinished();
    emit SharedFilesRescanned(0, 0);
}

void SharedFoldersManager::OnConnectedToServer()
{
    if (!gp_server)
        return;
    gp_server->SendFilesFolders(0, 0);
    gp_server->GetUserStats(Settings::Get("username"));
}

void SharedFoldersManager::OnReceivedUserStats(QString i_user, UserStats i_stats)
{
    if (i_user == Settings::Get("username"))
        Settings::Set("upload_speed", QString::number(i_stats.m_averageSpeed));
}
