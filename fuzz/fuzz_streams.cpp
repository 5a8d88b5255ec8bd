// libFuzzer target for the wire readers: the first input byte chooses what to
// read, the rest is the received bytes. Every reader must stay within its
// bounds and not crash; a record that was read must survive a write and a
// second read unchanged.

#include "peers/FileInfo.h"
#include "store/MemStream.h"
#include "store/UserStats.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fuzzstreams {

// Compares field by field, attributes included; a field left out here would let its loss in a
// write and second read go unnoticed.
inline bool SameRecord(const FileInfo& a, const FileInfo& b)
{
    return a.m_name == b.m_name && a.m_size == b.m_size && a.m_attributes.m_extension == b.m_attributes.m_extension
        && a.m_attributes.m_attributes == b.m_attributes.m_attributes;
}

inline bool SameRecord(const UserStats& a, const UserStats& b)
{
    return a.m_averageSpeed == b.m_averageSpeed && a.m_count64 == b.m_count64
        && a.m_sharedFileCount == b.m_sharedFileCount && a.m_count32 == b.m_count32;
}

// Reads a value; when that succeeds, writes it and reads it back.
template <class T, class Same>
void ReadWriteRead(MemStream& io_stream, Same i_same)
{
    T value{};
    // Refused input is a normal outcome and ends the check. Only a value that was read in full has
    // to survive the round trip.
    if (!io_stream.Read(value))
        return;
    // A fresh stream holds nothing but the bytes written here, so the pending length below
    // measures exactly what the second read left over.
    MemStream again;
    if (!again.Write(value))
        std::abort();
    T back{};
    // Leftover bytes count as a failure even when the values match, since the writer then produced
    // more than the reader consumes. The abort makes libFuzzer report the input as a crash.
    if (!again.Read(back) || again.GetPendingReadLength() != 0 || !i_same(value, back))
        std::abort();
}

template <class T>
void ReadOnly(MemStream& io_stream)
{
    T value{};
    // The result is dropped on purpose: success and refusal are both fine, and only a crash or a
    // bad access during the read counts.
    io_stream.Read(value);
}

// A single, non-overloaded name. SameRecord has two overloads, so the template could not deduce
// its comparison type from it.
inline bool SameFileInfo(const FileInfo& a, const FileInfo& b) { return SameRecord(a, b); }

template <class Map>
bool SameFileInfoMap(const Map& a, const Map& b)
{
    // Equal sizes let the loop test only the right iterator against its end; the left one cannot
    // run past its own. The inner loop relies on the same check for each entry.
    if (a.size() != b.size())
        return false;
    auto left = a.begin();
    for (auto right = b.begin(); right != b.end(); ++left, ++right) {
        if (left->first != right->first || left->second.size() != right->second.size())
            return false;
        auto l = left->second.begin();
        for (auto r = right->second.begin(); r != right->second.end(); ++l, ++r) {
            if (!SameRecord(*l, *r))
                return false;
        }
    }
    return true;
}

inline void ReadChosen(std::uint8_t i_choice, MemStream& io_stream)
{
    const auto equal = [](const auto& a, const auto& b) { return a == b; };
    // The remainder maps every byte to a reader: 35 gives 3, the list of numbers, and 31 gives 15,
    // which falls to the default branch.
    switch (i_choice % 16) {
    // The three reads share one stream, and each runs even if the one before it failed.
    case 0: ReadOnly<bool>(io_stream); ReadOnly<quint16>(io_stream); ReadOnly<qint64>(io_stream); break;
    case 1: ReadOnly<QString>(io_stream); break;
    case 2: ReadWriteRead<std::string>(io_stream, equal); break;
    case 3: ReadWriteRead<std::list<qint32>>(io_stream, equal); break;
    case 4: ReadOnly<QList<QString>>(io_stream); break;
    case 5: ReadWriteRead<std::set<std::string>>(io_stream, equal); break;
    case 6: ReadWriteRead<std::map<qint32, std::string>>(io_stream, equal); break;
    case 7: ReadWriteRead<std::vector<std::pair<std::string, std::pair<quint32, qint32>>>>(io_stream, equal); break;
    case 8: ReadWriteRead<UserStats>(io_stream, [](const UserStats& a, const UserStats& b) { return SameRecord(a, b); }); break;
    case 9: ReadWriteRead<FileInfo>(io_stream, SameFileInfo); break;
    case 10:
        ReadWriteRead<std::list<FileInfo>>(io_stream, [](const auto& a, const auto& b) {
            // With both end iterators given, std::equal also returns false for lists of different
            // length.
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameFileInfo);
        });
        break;
    case 11:
        ReadWriteRead<FileInfoSet>(io_stream, [](const auto& a, const auto& b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameFileInfo);
        });
        break;
    case 12: ReadWriteRead<FileInfoMap>(io_stream, [](const auto& a, const auto& b) { return SameFileInfoMap(a, b); }); break;
    case 13: ReadWriteRead<AttributeTranslationTable>(io_stream, equal); break;
    case 14: ReadOnly<std::map<QString, FileInfoSet>>(io_stream); break;
    default: {
        // A scrambled frame: four key bytes, then the scrambled rest, read as a share list.
        quint32 key = 0;
        if (!io_stream.Read(key))
            break;
        MemStream body;
        body.WriteBuffer(io_stream.GetReadBuffer(), static_cast<unsigned long>(io_stream.GetPendingReadLength()));
        body.Deobfuscate(key);
        ReadOnly<FileInfoMap>(body);
        // Runs on whatever the map read left in the body, whether or not that read succeeded.
        ReadOnly<AttributeTranslationTable>(body);
        break;
    }
    }
}

} // namespace fuzzstreams

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* ip_data, std::size_t i_size)
{
    // Without this, the size less one would wrap around to a huge length and the choice byte would
    // be read out of bounds.
    if (i_size == 0)
        return 0;
    MemStream stream;
    stream.WriteBuffer(ip_data + 1, static_cast<unsigned long>(i_size - 1));
    fuzzstreams::ReadChosen(ip_data[0], stream);
    return 0;
}
