#pragma once

// A large item graph of a realistic shape, built in the global store for the
// benchmarks. The same sequence of item and connection steps can be replayed
// into any other sink (WalkGraph), so a baseline makes exactly the same inserts.
//
// Shape (the full size has 1 M valued items and about 3 M live connections):
//  - "user" and "room": Primary entities; each user sits in a few rooms;
//  - "file": Secondary records, each owned by one user (One at the file's end);
//  - "is_online" / "is_shared": value-less Tertiary flags, one shared item
//    each, reached through Item::NewItem (Many at the flag's end);
//  - "file_state": a valued Tertiary type held under One by each file; every
//    file is first "queued", and every other file then moves to "done",
//    which replaces the old connection;
//  - "search": Secondary, unconnected after the build; benchmarks use it to
//    make hub items.

#include "QuickRun.h"
#include "store/Data.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

enum GraphKind : int { KindUser = 0, KindRoom = 1, KindFile = 2, KindState = 3, KindCount = 4 };

struct GraphShape {
    size_t m_users;
    size_t m_rooms;
    size_t m_files;
    size_t m_roomsPerUser;

    static constexpr size_t kStates = 3;
    static constexpr size_t kQueued = 0;
    static constexpr size_t kDone = 2;

    // 1 000 000 valued items, 2 997 000 live connections.
    static GraphShape Full() { return {50000, 997, 949000, 2}; }
    // 20 000 valued items, for CI runs of a few seconds.
    static GraphShape Quick() { return {1000, 50, 18947, 2}; }
    static bool QuickRequested() { return QuickRun(); }
    static GraphShape FromEnvironment() { return QuickRequested() ? Quick() : Full(); }

    size_t Count(GraphKind i_kind) const
    {
        const size_t counts[KindCount] = {m_users, m_rooms, m_files, kStates};
        return counts[i_kind];
    }
    size_t ValuedItems() const { return m_users + m_rooms + m_files + kStates; }
    // Connections alive once the build is over (flag, rooms; owner, flag, state).
    size_t LiveConnections() const { return m_users * (1 + m_roomsPerUser) + m_files * 3; }
    // Connect calls made by the build, the replacing ones included.
    size_t ConnectCalls() const { return LiveConnections() + (m_files + 1) / 2; }
    size_t RoomOf(size_t i_user, size_t i_nth) const { return (i_user * 7 + i_nth * 13) % m_rooms; }
    size_t OwnerOf(size_t i_file) const { return i_file % m_users; }
};

// The values of every valued item, made once so that no build measures text formatting.
class GraphValues {
public:
    explicit GraphValues(const GraphShape& i_shape)
    {
        static const char* const states[GraphShape::kStates] = {"queued", "running", "done"};
        Fill(KindUser, i_shape.m_users, [](size_t n) { return Format("user%05zu", n); });
        Fill(KindRoom, i_shape.m_rooms, [](size_t n) { return Format("room%04zu", n); });
        Fill(KindFile, i_shape.m_files, [&](size_t n) {
            return Format("u%05zu/f%06zu.ogg", i_shape.OwnerOf(n), n);
        });
        Fill(KindState, GraphShape::kStates, [](size_t n) { return std::string(states[n]); });
    }
    const Value& Get(GraphKind i_kind, size_t i_index) const { return m_values[i_kind][i_index]; }
    // A file value that no item has (same length and prefix as the real ones).
    static Value MissingFile(size_t i_n) { return Value(Format("x%05zu/f%06zu.ogg", i_n % 100000, i_n)); }
    size_t TotalBytes() const
    {
        size_t total = 0;
        for (const auto& values : m_values)
            for (const Value& value : values)
                total += value.Bytes().size();
        return total;
    }

private:
    template <class F>
    void Fill(GraphKind i_kind, size_t i_count, F i_make)
    {
        m_values[i_kind].reserve(i_count);
        for (size_t n = 0; n < i_count; ++n)
            m_values[i_kind].emplace_back(i_make(n));
    }
    static std::string Format(const char* i_format, size_t i_a, size_t i_b = 0)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, i_format, i_a, i_b);
        return buffer;
    }

    std::vector<Value> m_values[KindCount];
};

// The build as a sequence of steps into a sink with AddItem(kind, index),
// SetFlag(kind, index) and Connect(kind, index, kind, index).
template <class Sink>
void WalkGraph(const GraphShape& i_shape, Sink& io_sink)
{
    for (size_t r = 0; r < i_shape.m_rooms; ++r)
        io_sink.AddItem(KindRoom, r);
    for (size_t s = 0; s < GraphShape::kStates; ++s)
        io_sink.AddItem(KindState, s);
    for (size_t u = 0; u < i_shape.m_users; ++u) {
        io_sink.AddItem(KindUser, u);
        io_sink.SetFlag(KindUser, u);
        for (size_t k = 0; k < i_shape.m_roomsPerUser; ++k)
            io_sink.Connect(KindUser, u, KindRoom, i_shape.RoomOf(u, k));
    }
    for (size_t f = 0; f < i_shape.m_files; ++f) {
        io_sink.AddItem(KindFile, f);
        io_sink.Connect(KindFile, f, KindUser, i_shape.OwnerOf(f));
        io_sink.SetFlag(KindFile, f);
        io_sink.Connect(KindFile, f, KindState, GraphShape::kQueued);
        if (f % 2 == 0)
            io_sink.Connect(KindFile, f, KindState, GraphShape::kDone);
    }
}

// Declares the graph's types and builds it in the global store d.
class GraphFixture {
public:
    explicit GraphFixture(const GraphShape& i_shape) : m_shape(i_shape), m_values(i_shape)
    {
        for (int kind = 0; kind < KindCount; ++kind)
            m_items[kind].resize(m_shape.Count(GraphKind(kind)));
    }

    // Empties d and declares the types (nothing else is in the store afterwards).
    void Reset()
    {
        d.Reset();
        m_built = false;
        mp_types[KindUser] = d.NewType("user", Primary, false, true);
        mp_types[KindRoom] = d.NewType("room", Primary, false, true);
        mp_types[KindFile] = d.NewType("file", Secondary, false, false);
        mp_types[KindState] = d.NewType("file_state", Tertiary, false, true);
        Type* online = d.NewType("is_online", Tertiary, true, true);
        Type* shared = d.NewType("is_shared", Tertiary, true, true);
        mp_search = d.NewType("search", Secondary, false, true);
        mp_types[KindUser]->RelateToType(online, Many, One, true);
        mp_types[KindUser]->RelateToType(mp_types[KindRoom], Many, Many, false);
        mp_types[KindUser]->RelateToType(mp_types[KindFile], One, Many, true);
        mp_types[KindFile]->RelateToType(shared, Many, One, true);
        mp_types[KindFile]->RelateToType(mp_types[KindState], Many, One, false);
        mp_search->RelateToType(mp_types[KindFile], Many, Many, false);
    }

    // Builds the graph into a freshly reset store; allocates only in the store.
    void Build()
    {
        WalkGraph(m_shape, *this);
        m_built = true;
    }
    bool IsBuilt() const { return m_built; }

    // Sink steps, as the application would write them.
    void AddItem(GraphKind i_kind, size_t i_index)
    {
        Type* type = mp_types[i_kind];
        const Value& value = m_values.Get(i_kind, i_index);
        m_items[i_kind][i_index] = type->IsCreateOnGet() ? type->GetItem(value) : type->NewItem(value);
    }
    void SetFlag(GraphKind i_kind, size_t i_index)
    {
        m_items[i_kind][i_index].NewItem(i_kind == KindUser ? "is_online" : "is_shared");
    }
    void Connect(GraphKind i_kind, size_t i_index, GraphKind i_otherKind, size_t i_otherIndex)
    {
        m_items[i_kind][i_index].Connect(m_items[i_otherKind][i_otherIndex]);
    }

    const GraphShape& Shape() const { return m_shape; }
    const GraphValues& Values() const { return m_values; }
    Type* GetType(GraphKind i_kind) const { return mp_types[i_kind]; }
    Type* SearchType() const { return mp_search; }
    const Item& Get(GraphKind i_kind, size_t i_index) const { return m_items[i_kind][i_index]; }

private:
    GraphShape m_shape;
    GraphValues m_values;
    Type* mp_types[KindCount] = {};
    Type* mp_search = nullptr;
    std::vector<Item> m_items[KindCount];
    bool m_built = false;
};

} // namespace bench
