#include "store/Settings.h"
#include "support/ClientProcess.h"
#include "support/FakeServer.h"
#include "support/SettingsStore.h"
#include "support/Wire.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

namespace {

// Process starts and ends are slow in a sanitizer build on a busy machine.
constexpr int processTimeoutMs = 60000;
constexpr quint32 loginCode = 1;
constexpr quint32 privateMessageCode = 22;
constexpr quint32 messageAckedCode = 23;
constexpr quint32 privateRoomAddCode = 141;
const char* const roomAddKey = "accept_private_room_add";

} // namespace

// The real program, ended by a signal as a logout without session
// management, a `kill` or a system shutdown ends it: what the run changed is
// saved, and the next start finds it.
class TestTerminationSignals : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mp_home;
    std::unique_ptr<FakeServer> mp_server;
    std::unique_ptr<QProcess> mp_client;

    // A profile with a stored login, so that the client logs in at start,
    // and with the router left alone.
    bool WriteProfile()
    {
        std::unique_ptr<DataSaver> saver = StartSettingsStore();
        Settings::Set("username", "alice");
        Settings::Set("password", "secret");
        Settings::Set("use_upnp", "no");
        Settings::Set("use_natpmp", "no");
        Settings::Set(roomAddKey, "yes");
        saver->Save(SnapshotPrefix());
        return !QDir(mp_home->path()).entryList({".Larkspur.*"}, QDir::Files | QDir::Hidden).isEmpty();
    }

    QString SnapshotPrefix() const { return mp_home->path() + "/.Larkspur"; }

    // The setting as the next start reads it from the profile.
    QString SavedSetting(const char* ip_key)
    {
        std::unique_ptr<DataSaver> saver = StartSettingsStore();
        saver->Load(SnapshotPrefix());
        return Settings::Get(ip_key);
    }

    QProcess* Start()
    {
        mp_client = std::make_unique<QProcess>();
        QProcess* process = mp_client.get();
        process->setProcessEnvironment(LoopbackClientEnvironment(mp_home->path(), mp_server->HostAndPort()));
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(ClientProgram(), QStringList());
        return process->waitForStarted(processTimeoutMs) ? process : nullptr;
    }

    // Starts the client and waits until it has logged in.
    QProcess* StartLoggedIn()
    {
        QProcess* process = Start();
        if (!process || !mp_server->WaitForFrames(loginCode, 1, processTimeoutMs))
            return nullptr;
        return process;
    }

private slots:
    void init()
    {
        mp_home = std::make_unique<QTemporaryDir>();
        QVERIFY(mp_home->isValid());
        mp_server = std::make_unique<FakeServer>();
        QVERIFY(mp_server->Listen());
        mp_server->AcceptLogins();
    }

    void cleanup()
    {
        if (mp_client) {
            mp_client->kill();
            mp_client->waitForFinished(processTimeoutMs);
            mp_client.reset();
        }
        mp_server.reset();
        mp_home.reset();
    }

    void signalEndsThroughTheShutdown_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("repeated");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        // More signals keep coming while the shutdown saves: none of them
        // may end the process before the save is made.
        QTest::newRow("SIGTERM repeated") << int(SIGTERM) << true;
        QTest::newRow("SIGHUP repeated") << int(SIGHUP) << true;
    }

    // The server turns an option off during the run; after the signal, the
    // next start finds it off.
    void signalEndsThroughTheShutdown()
    {
        QFETCH(int, signal);
        QFETCH(bool, repeated);
        QVERIFY(WriteProfile());
        QProcess* client = StartLoggedIn();
        QVERIFY(client);
        mp_server->Send(0, privateRoomAddCode, Wire().U8(0));
        // The client acknowledges this message only after it has handled the
        // frame before it on the same connection.
        mp_server->Send(0, privateMessageCode, Wire().U32(7).U32(1386000000).Str("bob").Str("hi").U8(1));
        QVERIFY(mp_server->WaitForFrames(messageAckedCode, 1, processTimeoutMs));

        const pid_t pid = pid_t(client->processId());
        QCOMPARE(::kill(pid, signal), 0);
        if (repeated) {
            QElapsedTimer sending;
            sending.start();
            while (!client->waitForFinished(5) && sending.elapsed() < processTimeoutMs)
                ::kill(pid, signal);
        }
        QVERIFY(client->state() == QProcess::NotRunning || client->waitForFinished(processTimeoutMs));
        QCOMPARE(client->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client->exitCode(), 0);
        QCOMPARE(SavedSetting(roomAddKey), QString("no"));
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
