/*
 * Reads and writes the small facts of a download entry through its connected items, keeping an
 * announced path only where JoinedPath cannot rebuild it, so that writer and reader must join in
 * the same way.
 */
#include "DownloadItems.h"

#include "TransferTimes.h"

#include "store/GeneralFunctions.h"
#include "store/Log.h"
#include "store/Settings.h"

namespace DownloadItems {

namespace {

std::string JoinedPath(const Item& i_entry)
{
    return i_entry["remote_folder"].AsStdString() + "\\" + i_entry["file_name"].AsStdString();
}

} // namespace

std::string RemotePath(const Item& i_entry)
{
    const Item announced = i_entry["remote_path"];
    return announced.IsNull() ? JoinedPath(i_entry) : announced.AsStdString();
}

void KeepAnnouncedPath(const Item& i_entry, const std::string& i_announced)
{
    // For example "music/a.mp3" splits into "music" and "a.mp3", which join to "music\a.mp3"; the
    // texts differ, so the announced one is kept.
    if (!i_announced.empty() && i_announced != JoinedPath(i_entry))
        i_entry += d.GetType("remote_path")->GetItem(Value(i_announced));
}

void SplitRemotePath(const std::string& i_path, std::string& o_folder, std::string& o_name)
{
    // The folder is written before the name is read, so no output may be the same string as
    // i_path.
    o_folder = GetFolder(i_path);
    o_name = GetFileName(i_path);
}

void Stamp(const Item& i_item, const char* i_type, qint64 i_ms)
{
    i_item += d.GetType(i_type)->GetItem(Value(TransferTimes::Text(i_ms)));
}

qint64 NowMs()
{
    return TransferTimes::NowMs();
}

void LogQueue(int i_level, const QString& i_text, const Item& i_user)
{
    Log("Transfer Queue", i_level, i_text, i_user);
}

qint64 TakeOrderNumber()
{
    // A counter that is no number reads as 0, so the numbers then start at 0 and 1 is stored.
    const qint64 order = Settings::Get("transfer_order_counter").toLongLong();
    Settings::Set("transfer_order_counter", QString::number(order + 1));
    return order;
}

} // namespace DownloadItems
