// The user's total speed limits, divided among the active transfers of each
// direction whenever a setting changes or a transfer starts or stops.
#include "TransferQueueManager.h"

#include "store/Settings.h"

namespace {

struct LimitKeys {
    const char* mp_limit;
    const char* mp_enabled;
};

const LimitKeys& KeysOf(TransferDirection i_direction)
{
    static const LimitKeys download = {"download_speed_limit", "download_speed_limit_enabled"};
    static const LimitKeys upload = {"upload_speed_limit", "upload_speed_limit_enabled"};
    return i_direction == TransferDirection::Download ? download : upload;
}

const char* YesNo(bool i_yes)
{
    return i_yes ? "yes" : "no";
}

} // namespace

void TransferQueueManager::SetUploadSpeedLimit(int i_limit)
{
    Settings::Set(KeysOf(TransferDirection::Upload).mp_limit, QString::number(i_limit));
    DetermineUploadSpeedLimit();
}

void TransferQueueManager::SetDownloadSpeedLimit(int i_limit)
{
    Settings::Set(KeysOf(TransferDirection::Download).mp_limit, QString::number(i_limit));
    DetermineDownloadSpeedLimit();
}

void TransferQueueManager::EnableUploadSpeedLimit(bool i_enabled)
{
    Settings::Set(KeysOf(TransferDirection::Upload).mp_enabled, YesNo(i_enabled));
    DetermineUploadSpeedLimit();
}

void TransferQueueManager::EnableDownloadSpeedLimit(bool i_enabled)
{
    Settings::Set(KeysOf(TransferDirection::Download).mp_enabled, YesNo(i_enabled));
    DetermineDownloadSpeedLimit();
}

void TransferQueueManager::DetermineUploadSpeedLimit()
{
    DetermineSpeedLimit(TransferDirection::Upload);
}

void TransferQueueManager::DetermineDownloadSpeedLimit()
{
    DetermineSpeedLimit(TransferDirection::Download);
}

// Each active transfer gets an equal share, never less than 1 KB/s; with no
// active transfer the share is the whole limit. A stored limit that is not
// a positive number, or a switched-off one, means no limit.
void TransferQueueManager::DetermineSpeedLimit(TransferDirection i_direction)
{
    const LimitKeys& keys = KeysOf(i_direction);
    SpeedLimit& limit = i_direction == TransferDirection::Download ? m_downloadLimit : m_uploadLimit;
    const int total = Settings::Get(keys.mp_limit).toInt();
    if (total <= 0 || !Settings::IsYes(keys.mp_enabled)) {
        limit.Lift();
        return;
    }
    const int active = i_direction == TransferDirection::Download ? ActiveDownloadCount() : ActiveUploadCount();
    const int share = active == 0 ? total : total / active;
    limit.Apply(total, share == 0 ? 1 : share);
}
