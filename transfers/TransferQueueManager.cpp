#include "TransferQueueManager.h"

#include "peers/PeerMessenger.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "store/TimerManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpSocket>

TransferQueueManager* transferQueueManager = nullptr;

namespace {

const char kEmptyShareMessage[] =
    "It looks like you're not sharing any files. Please share something before downloading anything "
    "from my own shares. Thanks.";

struct Floor {
    const char* mp_key;
    int m_lowest;
};

// A stored number below its floor, or not a number at all, becomes the floor.
const Floor kFloors[] = {
    {"upload_slots", 1},
    {"max_queued_uploads_per_user", 10},
    {"max_queued_mb_per_user", 50},
};

// A speed limit and its switch are written together, only on a first start.
void SetSpeedLimitDefault(const char* i_limitKey, const char* i_enabledKey)
{
    if (!Settings::Get(i_limitKey).isEmpty())
        return;
    Settings::Set(i_limitKey, "0");
    Settings::Set(i_enabledKey, "no");
}

// Nothing here owns the socket's transfer, so nothing may keep it open.
void CloseUnmatchedSocket(QTcpSocket* ip_socket)
{
    if (!ip_socket)
        return;
    ip_socket->abort();
    ip_socket->deleteLater();
}

} // namespace

TransferQueueManager::TransferQueueManager()
{
    transferQueueManager = this;
    d.NewType("excluded_download_extension", Primary, false, true);
    if (dataSaver)
        dataSaver->AddSavedType("excluded_download_extension");
    ConnectSignals();
    WriteDefaults();
    if (dataSaver)
        dataSaver->AddDataLoadedEventHandler(this);
}

TransferQueueManager::~TransferQueueManager()
{
    if (transferQueueManager == this)
        transferQueueManager = nullptr;
}

void TransferQueueManager::ConnectSignals()
{
    if (peerMessenger) {
        connect(peerMessenger, &PeerMessenger::FileConnectionRequested, this, &TransferQueueManager::OnFileConnection);
        connect(peerMessenger, &PeerMessenger::FileConnectionAccepted, this,
                &TransferQueueManager::OnFileConnectionAccepted);
    }
    if (TimerManager* timers = TimerManager::Obj())
        connect(timers->everyHalfMinute, &QTimer::timeout, this, &TransferQueueManager::EveryHalfMinute);
}

void TransferQueueManager::WriteDefaults()
{
    Settings::SetDefault("download_folder", QDir::homePath() + "/Larkspur Downloads");
    Settings::SetDefault("transfer_order_counter", "1");
    Settings::SetDefault("transfer_req_counter", "1");
    SetSpeedLimitDefault("upload_speed_limit", "upload_speed_limit_enabled");
    SetSpeedLimitDefault("download_speed_limit", "download_speed_limit_enabled");
    Settings::Set("upload_slots", "1");
    Settings::Set("check_for_empty_shares", "no");
    Settings::Set("empty_share_message", kEmptyShareMessage);
    Settings::Set("max_queued_uploads_per_user", "200");
    Settings::Set("max_queued_mb_per_user", "500");
    Settings::Set("max_queued_uploads_per_user_enabled", "no");
    Settings::Set("max_queued_mb_per_user_enabled", "no");
}

void TransferQueueManager::DataLoaded()
{
    for (const Floor& floor : kFloors)
        if (Settings::Get(floor.mp_key).toInt() < floor.m_lowest)
            Settings::Set(floor.mp_key, QString::number(floor.m_lowest));
}

void TransferQueueManager::NoData()
{
    d.GetType("excluded_download_extension")->GetItem(Value(QString(".ini")));
}

void TransferQueueManager::OnFileConnection(QString, QTcpSocket* ip_socket, uint)
{
    CloseUnmatchedSocket(ip_socket);
}

void TransferQueueManager::OnFileConnectionAccepted(QString, QTcpSocket* ip_socket)
{
    CloseUnmatchedSocket(ip_socket);
}

void TransferQueueManager::EveryHalfMinute()
{
    if (Settings::GetUnsaved("finish_uploads_and_quit") == "yes")
        QCoreApplication::exit(0);
}
