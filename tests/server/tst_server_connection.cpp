// The connection to the central server: login bytes, the state machine, loss
// and reconnection, the heartbeat and the attempt time-out, over loopback.
#include "support/FakeClock.h"
#include "support/ServerHarness.h"
#include "support/ServerSignalLog.h"
#include "support/ServerTestAccess.h"
#include "support/TimerTicks.h"
#include "support/Wire.h"

#include "app/MainWindow.h"
#include "server/ServerEndpoint.h"
#include "store/LogSink.h"
#include "store/Settings.h"
#include "store/SlicedQueue.h"
#include "store/TimerManager.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>
#include <algorithm>
#include <functional>

namespace {

// Fires the timer at once instead of waiting for it. The tests use this tick both for reconnecting
// after a loss and for ending an attempt that got no answer.
void HalfMinuteTick()
{
    FireTimer(TimerManager::Obj()->everyHalfMinute);
}

// The tick that makes the client send its heartbeat.
void FiveMinuteTick()
{
    FireTimer(TimerManager::Obj()->everyFiveMinutes);
}

// Code 66 reaches the tests as the AdminMessage signal with its text. That makes it a convenient
// numbered payload for checking the order and completeness of bursts.
QByteArray AdminFrame(const QString& i_text)
{
    return Wire::ServerFrame(66, Wire().Str(i_text));
}

// "0" to "<count - 1>".
QStringList Counted(int i_count)
{
    QStringList texts;
    for (int n = 0; n < i_count; ++n)
        texts << QString::number(n);
    return texts;
}

// Admin messages of those texts, framed one after the other.
QByteArray AdminBurst(int i_count)
{
    QByteArray burst;
    for (const QString& text : Counted(i_count))
        burst += AdminFrame(text);
    return burst;
}

// How the signal log records them.
QStringList AdminLines(int i_count)
{
    // Wraps each text as a whole, so "3" becomes "AdminMessage(3)", the form in which
    // ServerSignalLog writes it.
    return Counted(i_count).replaceInStrings(QRegularExpression("^(.*)$"), "AdminMessage(\\1)");
}

// Collects the lines of the server area and ignores others. What stands before the first "] " is
// cut off, so that expected texts need not contain the varying prefix.
class RecordingSink : public LogSink {
public:
    bool AppendLine(const QString& i_area, const QString& i_line) override
    {
        if (i_area == "server")
            m_lines << i_line.section("] ", 1);
        return false;
    }
    QStringList m_lines;
};

// The order of the fields is part of what is tested: name, password, a number, the hash as a
// length-prefixed string, and a second number.
QByteArray LoginFields(const QString& i_user, const QString& i_password, const QByteArray& i_hash)
{
    return Wire().Str(i_user).Str(i_password).U32(157).Bytes(i_hash).U32(100);
}

} // namespace

// Tests build their own harness, so that they can change settings, the fake server's behaviour or
// the clock before connecting. In the numbers of ServerTestAccess::State, 0 is disconnected and 1
// is an attempt under way.
class TestServerConnection : public QObject {
    Q_OBJECT

private slots:
    void init() { g_showIsOver = false; }
    // A burst is handled a frame per event-loop turn unless a test asks otherwise.
    void cleanup() { SlicedQueue::SetStepsPerTurnForTests(0); }

    // The digests are written out rather than computed, so that a change in how name and password
    // are joined or encoded fails here instead of changing both sides alike. The second row has
    // letters that take more than one byte.
    void loginSendsExactBytes_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("hash");
        QTest::newRow("ascii") << "alice" << "secret" << QByteArray("c4ea5ab9c2bc687ab4acf323ab635029");
        QTest::newRow("utf-8 without separator") << QString::fromUtf8("zoë") << QString::fromUtf8("pässword")
                                                 << QByteArray("8410f2e39baa35fcc78cf77e08949165");
    }

    void loginSendsExactBytes()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, hash);
        ServerHarness harness;
        QVERIFY(harness.Start(user, password));
        QVERIFY(harness.LogIn());
        // The login must be the very first frame of the session. The fields are compared as hex so
        // that a difference can be read in the output.
        const FakeServer::Frame login = harness.m_fake.Frames().first();
        QCOMPARE(login.m_code, 1u);
        QCOMPARE(login.m_fields.toHex(), LoginFields(user, password, hash).toHex());
        // Already true while logged in: the flag stands ready, so that a loss without further word
        // is followed by a reconnection.
        QVERIFY(harness.server().IsAbruptlyDisconnected());
    }

    // Removes the whole key, not just its value. The built-in password then takes its place, while
    // the user name that was set stays.
    void missingPasswordKeyTakesBuiltInPassword()
    {
        ServerHarness harness;
        QVERIFY(harness.Start("alice", "unused"));
        d.GetType("global")->HasItem(Value("password")).Remove();
        Settings::Set("default_login_password", "builtin");
        QVERIFY(harness.LogIn());
        WireReader login(harness.m_fake.Frames().first().m_fields);
        QCOMPARE(login.Str(), QString("alice"));
        QCOMPARE(login.Str(), QString("builtin"));
        QCOMPARE(Settings::Get("username"), QString("alice"));
    }

    // Here the key exists but has lost its value. That counts as an empty password and is sent as
    // such, without falling back to the built-in one.
    void removedPasswordValueIsKept()
    {
        ServerHarness harness;
        QVERIFY(harness.Start("alice", "secret"));
        Settings::Key("password").Disconnect("global_value");
        QVERIFY(harness.LogIn());
        WireReader login(harness.m_fake.Frames().first().m_fields);
        login.Str();
        QCOMPARE(login.Str(), QString());
    }

    void connectOnlyFromDisconnectedWithUserName()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        QSignalSpy connecting(&harness.server(), &Server::Connecting);
        // The second call comes while the first attempt is still under way, and a third follows
        // once logged in. Both are ignored, so one Connecting signal and one session remain.
        harness.server().Connect();
        harness.server().Connect();
        QCOMPARE(connecting.count(), 1);
        QVERIFY(QTest::qWaitFor([&] { return harness.server().IsConnected(); }));
        harness.server().Connect();
        QCOMPARE(connecting.count(), 1);
        QVERIFY(harness.m_fake.WaitForSessions(1));
        QCOMPARE(harness.m_fake.SessionCount(), 1);

        ServerHarness nameless;
        QVERIFY(nameless.Start());
        // Without a user name the call returns with no signal and no change of state, so the
        // receivers of Connecting are not left waiting for an outcome.
        Settings::Key("username").Disconnect("global_value");
        QSignalSpy none(&nameless.server(), &Server::Connecting);
        nameless.server().Connect();
        QCOMPARE(none.count(), 0);
        QCOMPARE(ServerTestAccess::State(nameless.server()), 0);
    }

    // The two reasons that concern the name or the password would fail again with the same data,
    // so they end the retries; another reason leaves them on.
    void refusedLogin_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("retried");
        QTest::newRow("other reason") << "SERVERFULL" << true;
        QTest::newRow("wrong password") << "INVALIDPASS" << false;
        QTest::newRow("bad user name") << "INVALIDUSERNAME" << false;
    }

    void refusedLogin()
    {
        QFETCH(QString, reason);
        QFETCH(bool, retried);
        ServerHarness harness;
        QVERIFY(harness.Start());
        harness.m_fake.RefuseLogins(reason);
        Server& server = harness.server();
        QStringList seen;
        // State and flag are noted inside the slot because they are what a receiver sees at that
        // moment. Read after the wait, they could already have been changed. The first row gives
        // "SERVERFULL state 0 abrupt 1".
        connect(&server, &Server::ConnectionFailed, this, [&](const QString& i_reason) {
            seen << QString("%1 state %2 abrupt %3")
                        .arg(i_reason)
                        .arg(ServerTestAccess::State(server))
                        .arg(server.IsAbruptlyDisconnected());
        });
        QSignalSpy disconnected(&server, &Server::Disconnected);
        server.Connect();
        QVERIFY(QTest::qWaitFor([&] { return !seen.isEmpty(); }));
        // The attempt has ended before its receivers hear of it, and a
        // refused name or password is already marked as not to be retried.
        QCOMPARE(seen, QStringList{reason + QString(" state 0 abrupt %1").arg(int(retried))});
        QCOMPARE(ServerTestAccess::State(server), 0);
        QVERIFY(harness.m_fake.WaitForClosed(0));
        // A login that was refused had not been a connection, so the failure is announced by
        // ConnectionFailed alone, even after the socket has closed.
        QCOMPARE(disconnected.count(), 0);

        harness.m_fake.AcceptLogins();
        HalfMinuteTick();
        // A retry may take up to five seconds. For the rows without one, 300 ms without a
        // connection has to do as evidence, and the result of the wait must equal the column.
        QCOMPARE(QTest::qWaitFor([&] { return server.IsConnected(); }, retried ? 5000 : 300), retried);
    }

    void unreachableServerIsNotRetried()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        QTcpServer closed;
        // Listening on port 0 gets a free port from the system. Once closed again, it is a port on
        // which a connection is refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        qputenv(ServerEndpoint::kHostVariable, QString("127.0.0.1:%1").arg(port).toUtf8());
        QSignalSpy failed(&harness.server(), &Server::ConnectionFailed);
        QSignalSpy connecting(&harness.server(), &Server::Connecting);
        harness.server().Connect();
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.first().first().toString(), QString("socket error"));
        // Leaves time for a second report of the same failure, which a socket could cause by
        // signalling both an error and its closing.
        QTest::qWait(50);
        QCOMPARE(failed.count(), 1);
        // No login was sent in this attempt, so the tick does not start another. A login that was
        // sent but not answered is retried, as unansweredLoginTimesOut shows.
        HalfMinuteTick();
        QCOMPARE(connecting.count(), 1);
    }

    void lossWhileLoggedInReconnects()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        // The user and the room are given their flags by hand, so that the loss has something to
        // clear and something to keep.
        const Item bob = d.GetType("user")->GetItem(Value("bob"));
        bob.Connect(d.GetType("is_online")->GetGlobalNullItem());
        const Item room = d.GetType("room")->GetItem(Value("lobby"));
        room.Connect(d.GetType("in_room")->GetGlobalNullItem());
        QSignalSpy disconnected(&harness.server(), &Server::Disconnected);
        QSignalSpy failed(&harness.server(), &Server::ConnectionFailed);
        harness.m_fake.Close(0);
        QVERIFY(disconnected.wait(5000));
        // Disconnected must come once for the one loss, so later events of the socket get a chance
        // to show up before the count.
        QTest::qWait(50);
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(failed.count(), 0);
        QVERIFY(!bob.IsConnected("is_online"));
        // Who is online is unknown after a loss and is cleared; the rooms the user was in stay
        // marked through it.
        QVERIFY(room.IsConnected("in_room"));
        HalfMinuteTick();
        QVERIFY(QTest::qWaitFor([&] { return harness.server().IsConnected(); }));
        QCOMPARE(harness.m_fake.SessionCount(), 2);
    }

    // The two endings differ in who closes the connection: the client itself, or the server after
    // announcing a login from another place.
    void endsWithoutReconnection_data()
    {
        QTest::addColumn<bool>("byUser");
        QTest::newRow("logout") << true;
        QTest::newRow("logged in elsewhere") << false;
    }

    void endsWithoutReconnection()
    {
        QFETCH(bool, byUser);
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        QSignalSpy disconnected(&harness.server(), &Server::Disconnected);
        QSignalSpy elsewhere(&harness.server(), &Server::LoggedInElsewhere);
        if (byUser) {
            harness.server().Disconnect();
            // No wait is needed: Disconnect emits its signal before it returns.
            QCOMPARE(disconnected.count(), 1);
        } else {
            // Message 41 only announces the ending, and the connection ends when the server closes
            // it. The announcement must be handled first, since it is what keeps the loss from
            // being retried.
            harness.m_fake.Send(0, 41, QByteArray());
            QVERIFY(elsewhere.wait(5000));
            harness.m_fake.Close(0);
            QVERIFY(disconnected.wait(5000));
        }
        QVERIFY(harness.m_fake.WaitForClosed(0));
        QSignalSpy connecting(&harness.server(), &Server::Connecting);
        HalfMinuteTick();
        QCOMPARE(connecting.count(), 0);
        // The tick may not lead to a connection later on either, and the closing socket may not
        // report the logout a second time.
        QTest::qWait(100);
        QCOMPARE(harness.m_fake.SessionCount(), 1);
        QCOMPARE(disconnected.count(), 1);
    }

    void disconnectWhileConnectingDoesNothing()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        // The server stays silent, which holds the client in state 1. A logout in that state
        // neither changes it nor closes the socket.
        harness.m_fake.IgnoreLogins();
        harness.server().Connect();
        QVERIFY(harness.m_fake.WaitForFrames(1, 1));
        harness.server().Disconnect();
        QCOMPARE(ServerTestAccess::State(harness.server()), 1);
        QVERIFY(harness.m_fake.IsOpen(0));
    }

    void heartbeatOnlyWhileLoggedIn()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        harness.m_fake.IgnoreLogins();
        harness.server().Connect();
        QVERIFY(harness.m_fake.WaitForFrames(1, 1));
        // Fired before the login is answered, so it must send nothing. Had it sent a heartbeat,
        // the count below would be 2.
        FiveMinuteTick();
        // A hand-made acceptance, needed because the fake server has been told not to answer
        // logins.
        harness.m_fake.Send(0, 1, Wire().U8(1).Str("hi").U32(0).Str("").U8(0));
        QVERIFY(QTest::qWaitFor([&] { return harness.server().IsConnected(); }));
        FiveMinuteTick();
        QVERIFY(harness.m_fake.WaitForFrames(32, 1));
        QCOMPARE(harness.m_fake.FramesWithCode(32).size(), 1);
        QCOMPARE(harness.m_fake.FramesWithCode(32).first().m_fields, QByteArray());
    }

    // The clock is replaced before the harness starts, so the attempt's starting time is taken
    // from it as well.
    void unansweredLoginTimesOut()
    {
        FakeClock clock;
        ServerHarness harness;
        QVERIFY(harness.Start());
        harness.m_fake.IgnoreLogins();
        QSignalSpy failed(&harness.server(), &Server::ConnectionFailed);
        harness.server().Connect();
        QVERIFY(harness.m_fake.WaitForFrames(1, 1));
        // At 59 seconds the tick leaves the attempt alone; one second more makes 60, and the next
        // tick ends it. Time alone does nothing until a tick looks at it.
        clock.AdvanceSecs(59);
        HalfMinuteTick();
        QCOMPARE(failed.count(), 0);
        clock.AdvanceSecs(1);
        HalfMinuteTick();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QString("socket error"));
        // The tick that ends an attempt does not start the next one. The state stays at 0 until
        // another tick comes.
        QCOMPARE(ServerTestAccess::State(harness.server()), 0);
        QVERIFY(harness.m_fake.WaitForClosed(0));
        // The login had been sent, so the attempt is made again.
        harness.m_fake.AcceptLogins();
        HalfMinuteTick();
        QVERIFY(QTest::qWaitFor([&] { return harness.server().IsConnected(); }));
    }

    // The length counts the four bytes of the code, so 3 is one too few. The bound is 0xA00000,
    // and the third row is one above it. The last row would be -1 in a signed variable and slip
    // past a check of the upper bound alone.
    void badFrameLengthDropsConnection_data()
    {
        QTest::addColumn<quint32>("length");
        QTest::newRow("no room for a code") << 3u;
        QTest::newRow("zero") << 0u;
        QTest::newRow("above the bound") << 0xA00001u;
        QTest::newRow("negative as signed") << 0xFFFFFFFFu;
    }

    // The frames before the bad length are handled first, then the loss.
    void badFrameLengthDropsConnection()
    {
        QFETCH(quint32, length);
        // With one frame per turn, the good frames are still waiting when the bad length behind
        // them has arrived. This is what could let the loss overtake them.
        SlicedQueue::SetStepsPerTurnForTests(1);
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        Settings::Set("show_diagnostics", "yes");
        RecordingSink sink;
        LogSink* previousSink = InstallLogSink(&sink);
        ServerSignalLog emitted(harness.server());
        QSignalSpy disconnected(&harness.server(), &Server::Disconnected);
        // A complete frame follows the impossible header. Its text must not turn up, since the
        // place where the next frame begins is unknown after a bad length.
        harness.m_fake.SendRaw(0, AdminBurst(20) + Wire().U32(length).U32(66) + AdminFrame("after"));
        QVERIFY(disconnected.wait(5000));
        // The sink is a local object, so the previous one is put back before the comparisons,
        // which may leave the function early.
        InstallLogSink(previousSink);
        QCOMPARE(emitted.m_lines, AdminLines(20) << "Disconnected()");
        QCOMPARE(sink.m_lines, QStringList("The server sent a frame of impossible length; closing the connection"));
        QVERIFY(harness.m_fake.WaitForClosed(0));
        // The client closed the connection itself, but this counts as a loss and not as a logout,
        // so the tick reconnects.
        HalfMinuteTick();
        QVERIFY(QTest::qWaitFor([&] { return harness.server().IsConnected(); }));
    }

    void largestFrameIsAccepted()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        QSignalSpy admin(&harness.server(), &Server::AdminMessage);
        // Four bytes of code and four of string length bring the frame to exactly 0xA00000, the
        // largest length allowed.
        const QByteArray text(0xA00000 - 8, 'x');
        harness.m_fake.Send(0, 66, Wire().Bytes(text));
        QVERIFY(admin.wait(10000));
        // A string above the reader's bound reads as empty.
        QCOMPARE(admin.first().first().toString(), QString());
        QVERIFY(harness.server().IsConnected());
    }

    void nothingIsSentOnceTheShowIsOver()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        g_showIsOver = true;
        harness.server().Connect();
        // The connection itself is still made. It is the login that is held back, so the session
        // exists without a single frame.
        QVERIFY(harness.m_fake.WaitForSessions(1));
        QTest::qWait(100);
        QCOMPARE(harness.m_fake.Frames().size(), 0);
        g_showIsOver = false;
    }

    void framesWaitingAfterNestedLoopAreHandled()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        QStringList texts;
        connect(&harness.server(), &Server::AdminMessage, this, [&](const QString& i_text) {
            texts << i_text;
            if (texts.size() == 1) {
                // A modal box would spin a loop like this one.
                harness.m_fake.Send(0, 66, Wire().Str("second"));
                // Gives the second frame time to arrive while the first is still being handled.
                // Nothing else is sent afterwards, so a frame left waiting by the inner loop has
                // to be taken up without new bytes to prompt it.
                QTest::qWait(200);
            }
        });
        harness.m_fake.Send(0, 66, Wire().Str("first"));
        QVERIFY(QTest::qWaitFor([&] { return texts.size() == 2; }, 10000));
        QCOMPARE(texts, (QStringList{"first", "second"}));
    }

    // Frames that arrived together are handled a few per event-loop turn, in
    // order, and the window's other events are served between them; the
    // server's close that follows them is handled after the last one.
    void burstIsHandledInSlicesBeforeTheLoss()
    {
        // 700 frames at 7 a turn take 100 turns. The check at the end asks for 20 sightings in
        // between, which leaves room for turns in which the probe does not run.
        SlicedQueue::SetStepsPerTurnForTests(7);
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        ServerSignalLog emitted(harness.server());
        // A posted call that posts itself again runs once per turn of the
        // event loop and notes how far the burst has got.
        QObject probeContext;
        QList<int> handledAtProbe;
        // The function refers to itself, so it must be declared as a std::function before it is
        // assigned. Destroying probeContext drops the call still posted and ends the chain.
        std::function<void()> probe = [&] {
            handledAtProbe << emitted.m_lines.size();
            QMetaObject::invokeMethod(&probeContext, probe, Qt::QueuedConnection);
        };
        probe();
        QSignalSpy disconnected(&harness.server(), &Server::Disconnected);
        harness.m_fake.SendRaw(0, AdminBurst(700));
        // Closed directly after the burst, so the client can learn of the closing while frames are
        // waiting. Disconnected must nevertheless be the last line.
        harness.m_fake.Close(0);
        QVERIFY(disconnected.wait(10000));
        QCOMPARE(emitted.m_lines, AdminLines(700) << "Disconnected()");
        // The event loop turned in the middle of the burst, many times.
        const int midway = int(std::count_if(handledAtProbe.begin(), handledAtProbe.end(),
                                             [](int i_handled) { return i_handled > 0 && i_handled < 700; }));
        QVERIFY2(midway >= 20, qPrintable(QString::number(midway)));
    }

    // A burst larger than the bound of the waiting frames: the socket is
    // read as the frames are handled, so no more than the bound, a read and
    // a frame ever wait, and every frame is handled, in order.
    void burstBeyondTheBoundIsReadAsItIsHandled()
    {
        SlicedQueue::SetStepsPerTurnForTests(20);
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        QStringList texts;
        qint64 mostWaiting = 0;
        connect(&harness.server(), &Server::AdminMessage, this, [&](const QString& i_text) {
            texts << i_text.section(' ', 0, 0);
            // Measured inside the slot, between one frame and the next, where the amount waiting
            // is near its highest. Looking after the burst would find it gone.
            mostWaiting = std::max(mostWaiting, ServerTestAccess::QueuedMemory(harness.server()));
        });
        const int count = 500;
        const QString filler(20000, 'f');
        QByteArray burst;
        for (const QString& text : Counted(count))
            burst += AdminFrame(text + " " + filler);
        // Makes sure that the burst really exceeds the bound, so that the test keeps its meaning
        // if the bound is raised.
        QVERIFY(burst.size() > 2 * ServerTestAccess::MaxQueuedMemory());
        harness.m_fake.SendRaw(0, burst);
        QVERIFY(QTest::qWaitFor([&] { return texts.size() == count; }, 120000));
        QCOMPARE(texts, Counted(count));
        // Besides the bound this allows one read of 64 KiB and two frames. Frame 499 has 4 bytes
        // of length, 4 of code, 4 of string length, 3 digits, a space and 20000 letters, 20016 in
        // all, rounded up to 20050.
        QVERIFY2(mostWaiting <= ServerTestAccess::MaxQueuedMemory() + 64 * 1024 + 2 * 20050,
                 qPrintable(QString::number(mostWaiting)));
    }

    // The server sends far more than the bound of the waiting frames, a
    // private message last, and closes: the bytes that the bound left in the
    // socket when the close came are frames too, and every one of them is
    // handled, in order, before the loss; reconnection follows as ever.
    void closeAfterBurstBeyondTheBoundComesLast()
    {
        // Fewer bytes handled per turn than the socket takes in, so that the
        // waiting frames stay at the bound and the socket's buffer full.
        SlicedQueue::SetStepsPerTurnForTests(2);
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        ServerSignalLog emitted(harness.server());
        QSignalSpy disconnected(&harness.server(), &Server::Disconnected);
        const int count = 524;
        const QString filler(20000, 'f');
        QByteArray burst;
        for (const QString& text : Counted(count))
            burst += AdminFrame(text + " " + filler);
        // Unlike the admin messages, this one cannot be made up for by its neighbours: if the tail
        // left in the socket were lost, the private message would be missing. Of its fields, the 9
        // does not appear in the log line.
        burst += Wire::ServerFrame(22, Wire().U32(9).U32(7).Str("bob").Str("farewell").U8(1));
        QVERIFY(burst.size() > 2 * ServerTestAccess::MaxQueuedMemory());
        harness.m_fake.SendRaw(0, burst);
        harness.m_fake.Close(0);
        QVERIFY(disconnected.wait(120000));
        // Each admin line cut after its number.
        QStringList lines;
        // Cutting at the first space removes the filler together with the closing bracket. The
        // last two lines contain no space and stay whole.
        for (const QString& line : emitted.m_lines)
            lines << line.section(' ', 0, 0);
        // The brackets are taken off the expected admin lines to match, for example
        // "AdminMessage(0", before the two uncut lines are appended.
        QCOMPARE(lines, QStringList(AdminLines(count).replaceInStrings(")", ""))
                            << "PrivateChat(bob,farewell,7,1)" << "Disconnected()");
        HalfMinuteTick();
        QVERIFY(QTest::qWaitFor([&] { return harness.server().IsConnected(); }));
    }

    // A burst of the smallest frames (12 bytes each, a number in each): every
    // waiting frame is charged what it holds beside its bytes, so that no more
    // of them wait than the bound allows at that charge, and a read's worth.
    void tinyFramesWaitWithinTheBound()
    {
        // 60000 frames at 500 a turn take 120 turns, enough for the socket to be read again and
        // again while frames wait.
        SlicedQueue::SetStepsPerTurnForTests(500);
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        Server& server = harness.server();
        QList<uint> numbers;
        qint64 mostWaiting = 0;
        connect(&server, &Server::WishListWait, this, [&](uint i_number) {
            numbers << i_number;
            // Counts frames rather than bytes, because with so little in each it is their number
            // that uses the memory.
            mostWaiting = std::max(mostWaiting, ServerTestAccess::WaitingSteps(server));
        });
        const int count = 60000;
        QByteArray burst;
        QList<uint> sent;
        for (int n = 0; n < count; ++n) {
            burst += Wire::ServerFrame(104, Wire().U32(quint32(n)));
            sent << uint(n);
        }
        // Four bytes each for length, code and number. The calculation of the limit below relies
        // on this size.
        QCOMPARE(burst.size(), 12 * count);
        harness.m_fake.SendRaw(0, burst);
        QVERIFY(QTest::qWaitFor([&] { return numbers.size() == count; }, 120000));
        QCOMPARE(numbers, sent);
        // The bound divided by the charge of one frame gives those that may wait before reading
        // stops. One more read of 65536 bytes adds 5461 whole frames, and the 1 covers the
        // remainder.
        const qint64 mostAllowed = ServerTestAccess::MaxQueuedMemory() / ServerTestAccess::WaitingFrameOverhead() +
                                   64 * 1024 / 12 + 1;
        QVERIFY2(mostWaiting <= mostAllowed, qPrintable(QString("%1 > %2").arg(mostWaiting).arg(mostAllowed)));
    }

    // A logout, whether between two slices or from a receiver of a frame,
    // drops the frames still waiting; the next login starts afresh.
    void logoutDropsWaitingFrames_data()
    {
        QTest::addColumn<bool>("fromReceiver");
        QTest::newRow("between slices") << false;
        QTest::newRow("from a receiver") << true;
    }

    void logoutDropsWaitingFrames()
    {
        QFETCH(bool, fromReceiver);
        // One frame a turn leaves 299 of the 300 waiting after the first, so there is plenty for
        // the logout to drop.
        SlicedQueue::SetStepsPerTurnForTests(1);
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        Server& server = harness.server();
        QStringList texts;
        connect(&server, &Server::AdminMessage, this, [&](const QString& i_text) {
            texts << i_text;
            // Stops later texts from logging out again. Without it, "fresh" would end the second
            // connection.
            if (texts.size() > 1)
                return;
            if (fromReceiver)
                server.Disconnect();
            else
                QMetaObject::invokeMethod(&server, [&server] { server.Disconnect(); }, Qt::QueuedConnection);
        });
        harness.m_fake.SendRaw(0, AdminBurst(300));
        QVERIFY(QTest::qWaitFor([&] { return !texts.isEmpty() && !server.IsConnected(); }, 10000));
        // Asks for the waiting frames directly. Any that had survived the logout would be handled
        // now and appear after "0".
        ServerTestAccess::HandleQueuedFrames(server);
        QCOMPARE(texts, QStringList("0"));

        // A logout is not followed by a reconnection on the tick, so the test connects by itself.
        // The new session has index 1.
        server.Connect();
        QVERIFY(QTest::qWaitFor([&] { return server.IsConnected(); }));
        harness.m_fake.Send(1, 66, Wire().Str("fresh"));
        QVERIFY(QTest::qWaitFor([&] { return texts.last() == "fresh"; }, 10000));
        QCOMPARE(texts, QStringList({"0", "fresh"}));
    }

    void newConnectionStartsAtFrameBoundary()
    {
        ServerHarness harness;
        QVERIFY(harness.Start());
        QVERIFY(harness.LogIn());
        QSignalSpy disconnected(&harness.server(), &Server::Disconnected);
        // Half a frame, then the connection ends.
        harness.m_fake.SendRaw(0, Wire::ServerFrame(66, Wire().Str("cut")).left(7));
        // Lets the seven bytes reach the client before the close. They hold the length and three
        // of the four bytes of the code, so the client is left in the middle of a header.
        QTest::qWait(50);
        harness.m_fake.Close(0);
        QVERIFY(disconnected.wait(5000));
        HalfMinuteTick();
        QVERIFY(QTest::qWaitFor([&] { return harness.server().IsConnected(); }));
        QSignalSpy admin(&harness.server(), &Server::AdminMessage);
        // Were the seven old bytes still kept, the new session's bytes would be read from the
        // wrong place and neither its login nor this text would come through.
        harness.m_fake.Send(1, 66, Wire().Str("whole"));
        QVERIFY(admin.wait(5000));
        QCOMPARE(admin.first().first().toString(), QString("whole"));
    }
};

QTEST_MAIN(TestServerConnection)
#include "tst_server_connection.moc"
