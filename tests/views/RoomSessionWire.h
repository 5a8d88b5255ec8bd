#pragma once

// What the room views' tests make the fake server say: room lines, join and
// leave answers and room lists, each pushed and then waited for, so that a
// test goes on only once the client has handled it.

#include "support/FakeServer.h"
#include "support/Wire.h"

#include "server/Server.h"
#include "store/Data.h"

#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <utility>
#include <vector>

class RoomSessionWire {
public:
    explicit RoomSessionWire(FakeServer& io_fake) : m_fake(io_fake) {}

    using RoomCounts = std::vector<std::pair<QString, qint32>>;

    // Pushes the frames, then a line for a room that no window shows, and
    // waits until the client has relayed that line: everything pushed before
    // it has been handled by then.
    bool Push(const std::vector<std::pair<quint32, QByteArray>>& i_frames, int i_timeoutMs = 30000)
    {
        QSignalSpy relayed(gp_server, &Server::RoomChat);
        const int session = m_fake.SessionCount() - 1;
        for (const auto& frame : i_frames)
            m_fake.Send(session, frame.first, frame.second);
        m_fake.Send(session, 13, Wire().Str(kMarkerRoom).Str("marker").Str("marker"));
        const bool handled = QTest::qWaitFor(
            [&relayed] { return !relayed.isEmpty() && relayed.last().value(0).toString() == kMarkerRoom; },
            i_timeoutMs);
        // And what the handling queued for the next turn of the event loop.
        QCoreApplication::processEvents();
        return handled;
    }
    bool Push(quint32 i_code, const QByteArray& i_fields) { return Push({{i_code, i_fields}}); }

    static QByteArray Say(const QString& i_room, const QString& i_user, const QString& i_text)
    {
        return Wire().Str(i_room).Str(i_user).Str(i_text);
    }
    // A join answer with nobody listed and no owner.
    static QByteArray Joined(const QString& i_room)
    {
        return Wire().Str(i_room).U32(0).U32(0).U32(0).U32(0).U32(0);
    }
    static QByteArray Left(const QString& i_room) { return Wire().Str(i_room); }
    static QByteArray RoomList(const RoomCounts& i_public, const RoomCounts& i_owned, const RoomCounts& i_member,
                               const QStringList& i_operated)
    {
        Wire fields;
        for (const RoomCounts* rooms : {&i_public, &i_owned, &i_member}) {
            fields.U32(quint32(rooms->size()));
            for (const auto& room : *rooms)
                fields.Str(room.first);
            fields.U32(quint32(rooms->size()));
            for (const auto& room : *rooms)
                fields.I32(room.second);
        }
        fields.U32(quint32(i_operated.size()));
        for (const QString& room : i_operated)
            fields.Str(room);
        return fields;
    }

    // The rooms of the join (14) or leave (15) requests the client sent, in order.
    QStringList RequestedRooms(quint32 i_code) const
    {
        QStringList rooms;
        for (const FakeServer::Frame& frame : m_fake.FramesWithCode(i_code))
            rooms << WireReader(frame.m_fields).Str();
        return rooms;
    }

    // Makes the client send a line to a room that no window shows and waits
    // for it: the fake server has then received every frame sent before.
    bool Sync()
    {
        const int before = m_fake.FramesWithCode(13).size();
        gp_server->SendRoomChat(kMarkerRoom, "sync");
        return m_fake.WaitForFrames(13, before + 1);
    }

    // Deletes the room tabs' pages and has the server confirm the end of each
    // stay, as it does when asked to leave, so that the next test can enter
    // the same rooms again.
    bool EndStays(QTabWidget* ip_tabs)
    {
        std::vector<std::pair<quint32, QByteArray>> leaves;
        for (const Item& room : d.GetType("room")->GetItems()) {
            if (room.IsConnected("in_room"))
                leaves.push_back({15, Left(room.AsString())});
        }
        while (ip_tabs->count() > 0)
            delete ip_tabs->widget(0);
        return Push(leaves);
    }

    static constexpr const char* kMarkerRoom = "no such room";

protected:
    FakeServer& m_fake;
};
