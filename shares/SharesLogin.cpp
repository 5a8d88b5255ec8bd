// What the shares tell the server at each login, and the own upload speed
// it reports back.
#include "SharedFoldersManager.h"

#include "server/Server.h"
#include "store/Settings.h"

void SharedFoldersManager::OnConnectedToServer()
{
    if (!gp_server)
        return;
    gp_server->SendFilesFolders(int(d.GetType("shared_file_folder")->ItemCount()),
                                int(d.GetType("shared_file")->ItemCount()));
    gp_server->GetUserStats(Settings::Get("username"));
}

void SharedFoldersManager::OnReceivedUserStats(QString i_user, UserStats i_stats)
{
    if (i_user == Settings::Get("username"))
        Settings::Set("upload_speed", QString::number(i_stats.m_averageSpeed));
}
