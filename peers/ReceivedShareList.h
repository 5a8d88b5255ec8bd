#pragma once

#include "FileInfo.h"

#include <QByteArray>
#include <cstddef>

// How reading a peer message's zlib payload ended.
enum class PayloadResult { Ok, Unreadable, TooLarge, OutOfMemory };

// A share list (peer message 5) as another user sent it, inflated and read
// apart from the GUI thread: decoding a list of a few hundred thousand files
// takes longer than the window may wait.
struct ReceivedShareList {
    PayloadResult m_result = PayloadResult::Unreadable;
    FileInfoMap m_share;
    AttributeTranslationTable m_table;
    FileInfoMap m_privateShare;
};

class InflatedPayload;

// Inflates a message's zlib payload (the bytes after its code) into
// o_payload. Touches nothing shared, so any thread may call it.
PayloadResult InflatePayload(const char* ip_data, std::size_t i_length, InflatedPayload& o_payload);

// Inflates and reads a share list's payload: the public map, then the
// attribute table and the private map when they are there. Touches nothing
// shared, so it runs on a worker thread.
ReceivedShareList DecodeShareList(const QByteArray& i_packed);
