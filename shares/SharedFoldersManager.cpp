// The shares component's life: its schema and wiring, the start-up walk
// request, and the shutdown of its worker thread.
#include "SharedFoldersManager.h"

#include "SharesSchema.h"
#include "server/Server.h"
#include "store/NameText.h"
#include "store/Settings.h"

SharedFoldersManager* sharedFoldersManager = nullptr;

SharedFoldersManager::SharedFoldersManager(QObject* ip_parent) : QObject(ip_parent)
{
    sharedFoldersManager = this;
    SharesSchema::Declare();
    m_shareListCache.Listen();
    d.GetType("shared_file_folder")
        ->m_itemAddedEvent.AddHandler(
            new EventHandler<SharedFoldersManager, Item>(this, &SharedFoldersManager::OnSharedFileFolderAdded));
    d.GetType("shared_file_name")
        ->m_itemAddedEvent.AddHandler(
            new EventHandler<SharedFoldersManager, Item>(this, &SharedFoldersManager::OnSharedFileNameAdded));
    ConnectWorker();
    ConnectPeers();
    if (gp_server) {
        connect(gp_server, &Server::Connected, this, &SharedFoldersManager::OnConnectedToServer);
        connect(gp_server, &Server::ReceivedUserStats, this, &SharedFoldersManager::OnReceivedUserStats);
    }
    Settings::Set("shared_folder_counter", "1");
}

// The worker runs on its own thread; every call across is queued.
void SharedFoldersManager::ConnectWorker()
{
    m_scannerThread.setObjectName("shares worker");
    m_scannerThread.start();
    m_fileScanner.moveToThread(&m_scannerThread);
    connect(this, &SharedFoldersManager::MP3ScanRequired, &m_fileScanner, &FileScanner::OnMP3ScanRequired);
    connect(&m_fileScanner, &FileScanner::MP3Scanned, this, &SharedFoldersManager::OnMP3Scanned);
    connect(&m_fileScanner, &FileScanner::FoldersScanned, this, &SharedFoldersManager::OnFoldersRescanned);
}

SharedFoldersManager::~SharedFoldersManager()
{
    m_fileScanner.Quit();
    m_scannerThread.exit(0);
    m_scannerThread.wait();
    if (peerMessenger)
        peerMessenger->SetSharedFilesSource(nullptr);
    if (sharedFoldersManager == this)
        sharedFoldersManager = nullptr;
}

// Folders still flagged by a merge that a save interrupted in an earlier run
// would survive this run's merge: the flag starts clear.
void SharedFoldersManager::Init()
{
    d.GetType("is_scanned")->GetGlobalNullItem().Disconnect("shared_file_folder");
    ListenForAddresses();
    QStringList folders;
    for (const Item& folder : d.GetType("shared_folder")->GetItems())
        folders << NameText::Of(folder);
    m_mergePending = true;
    QMetaObject::invokeMethod(
        &m_fileScanner, [this, folders] { m_fileScanner.ScanFolders(folders); }, Qt::QueuedConnection);
}
