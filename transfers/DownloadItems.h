#pragma once

#include "store/Data.h"

#include <QString>
#include <string>

// Small reads and writes of download entries that the download road's files
// share: the remote path, the time stamps and the log lines.
namespace DownloadItems {

// The path exactly as the remote side announced it: its bytes kept in
// "remote_path" when the entry has one, else the remote folder bytes, one
// "\" and the file name bytes, unchanged.
std::string RemotePath(const Item& i_entry);
// Keeps the announced path on the entry when folder, "\" and name do not
// give it back byte for byte (its last separator was "/", it ended in a
// separator, or it had none). An empty path announces nothing.
void KeepAnnouncedPath(const Item& i_entry, const std::string& i_announced);
// A received path split as the peers write it: after one trailing separator
// is dropped, the folder before the last "/" or "\" and the name after it;
// without separator the whole text is both.
void SplitRemotePath(const std::string& i_path, std::string& o_folder, std::string& o_name);
// Connects the entry or user to the item of the type named by the time
// (milliseconds since the epoch, see TransferTimes).
void Stamp(const Item& i_item, const char* i_type, qint64 i_ms);
qint64 NowMs();
// A line of the area "Transfer Queue" against the user's item.
void LogQueue(int i_level, const QString& i_text, const Item& i_user);
// The next queue number from "transfer_order_counter", which moves on by one.
qint64 TakeOrderNumber();

} // namespace DownloadItems
