// The context tool bar joined to what it shows: the away manager behind its
// Online/Away button, the server's privilege answer behind its supporter
// button, and the application's idle signals behind the away status.
#include "MainWindow.h"

#include "Application.h"
#include "server/AwayManager.h"
#include "server/Server.h"
#include "ui_services/ActionSetToolBar.h"

// Runs right after the window's own receivers of the server's Connected
// signal are connected: the away manager is made here, so that after a login
// its status (28) follows the privilege request (92) and comes before what
// the peer network and the shares announce.
void MainWindow::InitActionBar()
{
    actionBar->Init();
    AwayManager* away = AwayManager::Obj();
    connect(actionBar, &ActionSetToolBar::AwayRequested, away, &AwayManager::SetAway);
    connect(away, &AwayManager::AwaySet, actionBar, &ActionSetToolBar::OnAwaySet);
    connect(gp_server, &Server::ReceivedOwnPrivilegesStatus, actionBar,
            &ActionSetToolBar::OnReceivedOwnPrivilegesStatus);
    // The away manager outlives the server it was made with; a later one is
    // followed too (the same connection is never made twice).
    connect(gp_server, &Server::Connected, away, &AwayManager::OnConnected, Qt::UniqueConnection);
    if (Application* application = Application::Obj()) {
        connect(application, &Application::UserActivityIdle, away, &AwayManager::OnUserActivityIdle,
                Qt::UniqueConnection);
        connect(application, &Application::UserActivityResumed, away, &AwayManager::OnUserActivityResumed,
                Qt::UniqueConnection);
    }
}
