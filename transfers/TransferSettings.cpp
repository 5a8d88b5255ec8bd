/*
 * Seeds the transfer settings with starting values and afterwards lifts numbers that are too low.
 * Both steps write straight into the shared settings store, so their order around the load
 * matters: seeding comes first, since it would overwrite loaded values, and the floors come last,
 * since the load may bring in a lower number.
 */
#include "TransferSettings.h"

#include "store/Settings.h"

#include <QDir>

namespace {

const char kEmptyShareMessage[] =
    "It looks like you're not sharing any files. Please share something before downloading anything "
    "from my own shares. Thanks.";

struct Floor {
    const char* mp_key;
    int m_lowest;
};

const Floor kFloors[] = {
    {"upload_slots", 1},
    {"max_queued_uploads_per_user", 10},
    {"max_queued_mb_per_user", 50},
};

struct Default {
    const char* mp_key;
    const char* mp_value;
};

// Written on every start before the load, which replaces them when saved.
const Default kAlwaysWritten[] = {
    {"transfer_req_counter", "1"},
    {"upload_slots", "1"},
    {"check_for_empty_shares", "no"},
    {"empty_share_message", kEmptyShareMessage},
    {"max_queued_uploads_per_user", "200"},
    {"max_queued_mb_per_user", "500"},
    {"max_queued_uploads_per_user_enabled", "no"},
    {"max_queued_mb_per_user_enabled", "no"},
};

// A speed limit and its switch are written together, only when the limit has no value.
void SetSpeedLimitDefault(const char* i_limitKey, const char* i_enabledKey)
{
    // The limit alone decides: while it is empty, the switch is reset to "no" too, even if it
    // already had a value.
    if (!Settings::Get(i_limitKey).isEmpty())
        return;
    Settings::Set(i_limitKey, "0");
    Settings::Set(i_enabledKey, "no");
}

} // namespace

namespace TransferSettings {

void WriteDefaults()
{
    Settings::SetDefault("download_folder", QDir::homePath() + "/Larkspur Downloads");
    Settings::SetDefault("transfer_order_counter", "1");
    SetSpeedLimitDefault("upload_speed_limit", "upload_speed_limit_enabled");
    SetSpeedLimitDefault("download_speed_limit", "download_speed_limit_enabled");
    for (const Default& setting : kAlwaysWritten)
        Settings::Set(setting.mp_key, setting.mp_value);
}

void ApplyFloors()
{
    // Text that is no number reads as 0, so "abc" for upload_slots becomes 1; "20" for
    // max_queued_mb_per_user becomes 50, while "200" stays.
    for (const Floor& floor : kFloors)
        if (Settings::Get(floor.mp_key).toInt() < floor.m_lowest)
            Settings::Set(floor.mp_key, QString::number(floor.m_lowest));
}

} // namespace TransferSettings
