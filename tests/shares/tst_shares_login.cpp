#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/Settings.h"
#include "support/MainWindowHarness.h"
#include "support/Wire.h"

#include <QtTest>

// What the started client tells the server about its shares at each login,
// and the own upload speed it keeps from the answer.
class TestSharesLogin : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    FakeServer& m_fake = m_harness.m_fake;
    QTemporaryDir m_tree;

    // Logs in and returns the counts of the shares message, then the name
    // the statistics were asked for, as "folders files name".
    QString LogInAndReport()
    {
        m_fake.ClearFrames();
        if (!m_harness.LogIn() || !m_fake.WaitForFrames(36, 1))
            return "no login";
        const QList<quint32> codes = m_fake.Codes();
        if (codes.indexOf(35) < 0 || codes.indexOf(35) > codes.indexOf(36))
            return "out of order";
        WireReader counts(m_fake.FramesWithCode(35).first().m_fields);
        WireReader stats(m_fake.FramesWithCode(36).first().m_fields);
        const quint32 folders = counts.U32();
        const quint32 files = counts.U32();
        return QString("%1 %2 %3").arg(folders).arg(files).arg(stats.Str());
    }

    void LogOut()
    {
        gp_server->Disconnect();
        QVERIFY(QTest::qWaitFor([] { return !gp_server->IsConnected(); }, 5000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start());
        m_fake.AcceptLogins();
    }

    void countsAtEachLogin()
    {
        QCOMPARE(LogInAndReport(), QString("0 0 alice"));
        LogOut();
        QVERIFY(QDir().mkpath(m_tree.filePath("S/one")));
        QVERIFY(QDir().mkpath(m_tree.filePath("S/two")));
        sharedFoldersManager->AddSharedFolder(m_tree.filePath("S"));
        QCOMPARE(LogInAndReport(), QString("3 0 alice"));
        LogOut();
        for (const char* file : {"S/a.txt", "S/one/b.txt"}) {
            QFile created(m_tree.filePath(file));
            QVERIFY(created.open(QIODevice::WriteOnly));
        }
        sharedFoldersManager->RescanShares();
        QCOMPARE(LogInAndReport(), QString("3 2 alice"));
        LogOut();
    }

    // Statistics from the server set the own upload speed only for the own
    // name, written exactly.
    void ownUploadSpeedFromTheServer()
    {
        QVERIFY(m_harness.LogIn());
        const int session = m_fake.SessionCount() - 1;
        QSignalSpy stats(gp_server, &Server::ReceivedUserStats);
        for (const auto& [user, speed] : {std::pair<const char*, int>{"alice", 0}, {"Alice", 900}, {"bob", 800}})
            m_fake.Send(session, 36, Wire().Str(user).Stats(speed, 1));
        QVERIFY(QTest::qWaitFor([&] { return stats.count() == 3; }, 5000));
        QCOMPARE(Settings::Get("upload_speed"), QString("0"));
        m_fake.Send(session, 36, Wire().Str("alice").Stats(5120, 1));
        QVERIFY(stats.wait(5000));
        QCOMPARE(Settings::Get("upload_speed"), QString("5120"));
        LogOut();
    }
};

QTEST_MAIN(TestSharesLogin)
#include "tst_shares_login.moc"
