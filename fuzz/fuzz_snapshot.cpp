// libFuzzer target for the snapshot loader: the input is the image of a
// snapshot file. A bad image must fail cleanly before the store changes; a
// good one must load, and the loaded graph must dump and load back to the
// same shape.

#include "store/DataSaver.h"
#include "store/Settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace fuzzsnapshot {

// A small schema like the program's: settings, users with notes, rooms and
// a value-less flag.
inline void FreshStore()
{
    d.Reset();
    Settings::DeclareTypes();
    Type* user = d.NewType("user", Primary, false, true);
    Type* note = d.NewType("user_note", Secondary, false, true);
    Type* room = d.NewType("room", Primary, false, true);
    Type* flag = d.NewType("is_online", Tertiary, true, true);
    Type* record = d.NewType("transfer", Secondary, true, true);
    user->RelateToType(note, One, One, false);
    user->RelateToType(room, Many, Many, false);
    user->RelateToType(flag, Many, One, false);
    user->RelateToType(record, One, Many, false);
    Settings::Set("server_port", "80");
}

// Item counts per type, then the number of connection ends.
inline std::vector<size_t> Shape()
{
    Data::TypeMap types;
    d.GetTypes(types);
    std::vector<size_t> shape;
    size_t ends = 0;
    for (const auto& entry : types) {
        shape.push_back(entry.second->ItemCount());
        entry.second->ForEachItem([&](const ItemBody* ip_body) {
            for (const auto& group : ip_body->Connections())
                ends += group.second.size();
        });
    }
    shape.push_back(ends);
    return shape;
}

// The whole graph in the snapshot format, through an in-memory file.
inline std::vector<unsigned char> Dump()
{
    Data::TypeMap types;
    d.GetTypes(types);
    SnapshotContent content;
    for (const auto& entry : types)
        content.push_back(SnapshotTypeContent{entry.second, SnapshotItemsOf(entry.second)});
    const int fd = ::memfd_create("snapshot", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    SnapshotWriter writer(fd);
    WriteSnapshotContent(writer, content);
    writer.Flush();
    std::vector<unsigned char> bytes(size_t(::lseek(fd, 0, SEEK_END)));
    if (::pread(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        std::abort();
    ::close(fd);
    return bytes;
}

inline void Check(const std::uint8_t* ip_data, std::size_t i_size)
{
    FreshStore();
    const std::vector<size_t> before = Shape();
    try {
        LoadSnapshotBytes(ip_data, i_size, d);
    } catch (const DataLoadFailure&) {
        if (Shape() != before)
            std::abort();
        return;
    }
    const std::vector<size_t> loaded = Shape();
    const std::vector<unsigned char> dump = Dump();
    FreshStore();
    LoadSnapshotBytes(dump.data(), dump.size(), d);
    if (Shape() != loaded)
        std::abort();
}

} // namespace fuzzsnapshot

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* ip_data, std::size_t i_size)
{
    fuzzsnapshot::Check(ip_data, i_size);
    return 0;
}
