// Frame assembly of received server bytes: frames split over arrivals or
// merged into one, and every handled message cut short at each byte, which
// must neither crash nor take the next frame out of step.
#include "support/ServerSignalLog.h"
#include "support/ServerTestAccess.h"
#include "support/Wire.h"

#include "server/Server.h"
#include "store/Data.h"
#include "ui_services/ApplicationHost.h"

#include <QtTest>
#include <memory>

namespace {

// Code 66 with one string is the probe of these tests: each one handled shows up in the log as a
// line AdminMessage(text), so its arrival proves that the stream is still read in step.
QByteArray AdminFrame(const QString& i_text)
{
    return Wire::ServerFrame(66, Wire().Str(i_text));
}

// One complete body of every handled code, optional parts included.
QList<QPair<quint32, QByteArray>> FullMessages()
{
    // The bodies carry their optional parts and non-empty lists, so that
    // truncatedMessagesKeepTheStreamInStep() also cuts inside those. Codes 41 and 130 have no body
    // and give a single round, with the cut at 0.
    return {
        {3, Wire().Str("bob").U32(1).I32(2).I32(1).U16(3)},
        {5, Wire().Str("bob").U8(1).I32(2).Stats(1, 2).Str("NZ")},
        {7, Wire().Str("bob").I32(1).U8(1)},
        {13, Wire().Str("den").Str("bob").Str("hi")},
        {14, Wire().Str("den").U32(1).Str("bob").U32(1).I32(0).U32(1).Stats(1, 2).U32(1).I32(0).U32(1).Str("NZ")
                 .Str("own").U32(1).Str("op")},
        {15, Wire().Str("den")},
        {16, Wire().Str("den").Str("bob").I32(0).Stats(1, 2).I32(0).Str("NZ")},
        {17, Wire().Str("den").Str("bob")},
        {18, Wire().Str("bob").Str("P").U32(1).I32(2).U32(3).U8(1).I32(1).I32(4)},
        {22, Wire().U32(1).U32(2).Str("bob").Str("privileges").U8(1)},
        {26, Wire().Str("bob").U32(1).Str("jazz")},
        {36, Wire().Str("bob").Stats(1, 2)},
        {41, QByteArray()},
        {64, Wire().U32(1).Str("pub").U32(1).I32(3).U32(1).Str("own").U32(1).I32(1).U32(1).Str("mem").U32(1).I32(2)
                 .U32(1).Str("mem")},
        {66, Wire().Str("text")},
        {69, Wire().U32(2).Str("a").Str("b")},
        {83, Wire().I32(1)},
        {84, Wire().I32(1)},
        {92, Wire().I32(60)},
        {93, Wire().U8(3).U32(49).Str("bob").U32(1).Str("jazz")},
        {102, Wire().U32(2).Str("p1").U32(1).I32(2).Str("p2").U32(3).I32(4)},
        {104, Wire().U32(600)},
        {113, Wire().Str("den").U32(2).Str("a").Str("t1").Str("b").Str("t2")},
        {114, Wire().Str("den").Str("a").Str("t")},
        {128, Wire().I32(1)},
        {130, QByteArray()},
        {133, Wire().Str("den").U32(2).Str("a").Str("b")},
        {134, Wire().Str("den").Str("a")},
        {135, Wire().Str("den").Str("a")},
        {139, Wire().Str("den")},
        {140, Wire().Str("den")},
        {141, Wire().U8(1)},
        {142, Wire().Str("pw")},
        {143, Wire().Str("den").Str("a")},
        {144, Wire().Str("den").Str("a")},
        {145, Wire().Str("den")},
        {146, Wire().Str("den")},
        {148, Wire().Str("den").U32(1).Str("a")},
        {153, Wire().Str("jazz").U32(2).Str("blues").I32(1).Str("swing").I32(2)},
        {1001, Wire().U32(7)},
        {1003, Wire().Str("den")},
    };
}

} // namespace

// The tests push bytes into the Server through ServerTestAccess::Receive(), without a socket, and
// read the outcome from the lines of the signal log or from the store.
class TestServerFrames : public QObject {
    Q_OBJECT

    std::unique_ptr<Server> mp_server;
    // Built on *mp_server, so it is declared after it: members are destroyed in reverse order, and
    // the log goes first.
    std::unique_ptr<ServerSignalLog> mp_log;

    // The filter matches part of a line and keeps the order, so signals of other messages can
    // stand in between without disturbing the comparison.
    QStringList AdminTexts() const { return mp_log->m_lines.filter("AdminMessage("); }

private slots:
    void init()
    {
        // Nothing goes out: the server has no connection in these tests.
        g_showIsOver = true;
        // The store has to be ready before the Server is constructed on top of it.
        PrepareServerStore();
        mp_server = std::make_unique<Server>();
        mp_log = std::make_unique<ServerSignalLog>(*mp_server);
        // Sets the state directly, in place of a login exchange.
        ServerTestAccess::SetState(*mp_server, Server::StateLoggedIn);
    }

    void cleanup()
    {
        // The log refers to the server, so it is released first.
        mp_log.reset();
        mp_server.reset();
        g_showIsOver = false;
    }

    void splitAndMergedArrivals_data()
    {
        QTest::addColumn<int>("chunk");
        // Chunks of 1 split the stream at every byte; 1 << 20 is far longer than the stream and
        // delivers it as one arrival.
        for (int chunk : {1, 2, 3, 5, 8, 13, 64, 1 << 20})
            QTest::newRow(qPrintable(QString("chunks of %1").arg(chunk))) << chunk;
    }

    void splitAndMergedArrivals()
    {
        QFETCH(int, chunk);
        // The text of 300 characters needs a length above 255, so more than one byte of the length
        // counts. Code 61 is not in FullMessages(): its frame has to be stepped over by its length
        // for the empty message behind it to be read.
        const QByteArray stream = AdminFrame("a") + AdminFrame(QString(300, 'b')) + Wire::ServerFrame(61, Wire().Str("x")) +
                                  AdminFrame("") + AdminFrame("c");
        // mid() returns what is left when fewer than chunk bytes remain, so the stream need not be
        // a multiple of the chunk.
        for (int at = 0; at < stream.size(); at += chunk)
            ServerTestAccess::Receive(*mp_server, stream.mid(at, chunk));
        QCOMPARE(AdminTexts(), (QStringList{"AdminMessage(a)", "AdminMessage(" + QString(300, 'b') + ")",
                                            "AdminMessage()", "AdminMessage(c)"}));
    }

    void lengthSplitOverArrivalsWaits()
    {
        const QByteArray third = AdminFrame("three");
        // The two whole frames must be handled at once, although the arrival ends within the
        // third.
        ServerTestAccess::Receive(*mp_server, AdminFrame("one") + AdminFrame("two") + third.left(2));
        QCOMPARE(AdminTexts().size(), 2);
        // Bytes 2 to 6 still leave the frame incomplete, so the count stays at 2 until the rest
        // from byte 7 comes in.
        ServerTestAccess::Receive(*mp_server, third.mid(2, 5));
        QCOMPARE(AdminTexts().size(), 2);
        ServerTestAccess::Receive(*mp_server, third.mid(7));
        QCOMPARE(AdminTexts().last(), QString("AdminMessage(three)"));
    }

    void truncatedMessagesKeepTheStreamInStep_data()
    {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QByteArray>("fields");
        for (const auto& message : FullMessages())
            QTest::newRow(qPrintable(QString("code %1").arg(message.first))) << message.first << message.second;
    }

    void truncatedMessagesKeepTheStreamInStep()
    {
        QFETCH(quint32, code);
        QFETCH(QByteArray, fields);
        // Only the body is cut: ServerFrame() wraps the shortened fields in a frame of matching
        // length, so the reader meets a body that ends too early, not a missing part of the
        // stream. The last round, with cut equal to the size, sends the complete message.
        for (int cut = 0; cut <= fields.size(); ++cut) {
            // Without this, the line left by the round before could pass for the answer of this
            // one.
            mp_log->m_lines.clear();
            // Every round starts logged in, whatever the message of the previous round did to the
            // state.
            ServerTestAccess::SetState(*mp_server, Server::StateLoggedIn);
            ServerTestAccess::Receive(*mp_server, Wire::ServerFrame(code, fields.left(cut)) + AdminFrame("next"));
            // The probe has to be the very last line; the cut message may or may not have logged
            // something before it.
            QVERIFY2(mp_log->m_lines.endsWith("AdminMessage(next)"), qPrintable(QString("cut at %1").arg(cut)));
        }
    }

    void truncatedLoginReplies()
    {
        const QByteArray accepted = Wire().U8(1).Str("hi").U32(1).Str("x").U8(1);
        const QByteArray refused = Wire().U8(0).Str("INVALIDPASS");
        for (const QByteArray& reply : {accepted, refused}) {
            for (int cut = 0; cut <= reply.size(); ++cut) {
                ServerTestAccess::SetState(*mp_server, Server::StateConnecting);
                ServerTestAccess::Receive(*mp_server, Wire::ServerFrame(1, reply.left(cut)) + AdminFrame("next"));
                // The first byte alone decides. With cut 0 there is no such byte and the login
                // fails; from cut 1 on the accepted reply logs in, even when the text behind it is
                // missing. The refused reply starts with 0 and never does.
                const bool accept = cut > 0 && reply[0] != 0;
                QCOMPARE(ServerTestAccess::State(*mp_server), accept ? int(Server::StateLoggedIn) : 0);
            }
        }
    }

    void hugeCountsGiveEmptyLists()
    {
        // The counts announce far more entries than the frames hold: 0x20001 is 131073, while the
        // list of code 69 has one string.
        ServerTestAccess::Receive(*mp_server, Wire::ServerFrame(14, Wire().Str("den").U32(0xFFFFFFFF).U32(0x20001)) +
                                                  Wire::ServerFrame(69, Wire().U32(0x20001).Str("x")) + AdminFrame("next"));
        QCOMPARE(AdminTexts(), QStringList{"AdminMessage(next)"});
        // The list is dropped as a whole, so even the one name that was present makes no user.
        QVERIFY(d.GetType("user")->HasItem(Value("x")).IsNull());
        // Entering the room still takes effect; only its lists stay empty.
        QVERIFY(d.GetType("room")->GetItem(Value("den")).IsConnected("in_room"));
    }
};

// The test class has its Q_OBJECT in a source file, so the generated moc code must be included
// here, after the class.
QTEST_MAIN(TestServerFrames)
#include "tst_server_frames.moc"
