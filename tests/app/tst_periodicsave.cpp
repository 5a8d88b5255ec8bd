#include "app/MainWindow.h"
#include "server/Server.h"
#include "store/Data.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/FakePrompts.h"
#include "support/FakeServer.h"
#include "support/TimerTicks.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// When the main window writes snapshots: on the hourly tick and at exit, never
// on the five-minute clean-up, and never once the shutdown has made its last.
class TestPeriodicSave : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    int SnapshotCount() const
    {
        return QDir(m_home.path()).entryList({".Larkspur.*"}, QDir::Files | QDir::Hidden).size();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
    }

    void cleanup()
    {
        QDir home(m_home.path());
        for (const QString& name : home.entryList({".Larkspur.*"}, QDir::Files | QDir::Hidden))
            home.remove(name);
        d.Reset();
        g_showIsOver = false;
    }

    // One process has one set of shared timers, so the ticks, the late save
    // request and the exit are one story. The timers keep their real
    // intervals; the ticks are fired here.
    void hourlyTickSavesFiveMinuteTickDoesNot()
    {
        FakePrompts prompts;
        prompts.m_answers = {QMessageBox::No};
        {
            MainWindow window;
            window.Init();
            TimerManager* timers = TimerManager::Obj();
            QVERIFY(timers);
            for (int i = 0; i < 3; ++i)
                FireTimer(timers->everyFiveMinutes);
            QCOMPARE(SnapshotCount(), 0);
            FireTimer(timers->everyHour);
            QCOMPARE(SnapshotCount(), 1);

            // Finishing the uploads and quitting ends the event loop with
            // status 0 at the next half-minute tick; the shutdown then runs
            // as after any other quit.
            Settings::SetUnsaved("finish_uploads_and_quit", "yes");
            QTimer::singleShot(0, timers->everyHalfMinute, [timers] { FireTimer(timers->everyHalfMinute); });
            QCOMPARE(qApp->exec(), 0);
        }
        const int atExit = SnapshotCount();
        QCOMPARE(atExit, 2);

        // After the shutdown's last save, a desktop save request writes nothing.
        QVERIFY(g_showIsOver);
        d.Reset();
        new DataSaver; // the window's shutdown deletes it
        MainWindow late;
        late.SaveData();
        QCOMPARE(SnapshotCount(), atExit);
    }

    // Quitting while the login is still under way writes the final snapshot.
    void quitWhileConnectingSaves()
    {
        FakeServer server;
        QVERIFY(server.Listen());
        server.IgnoreLogins();
        qputenv("LARKSPUR_SERVER_HOST", server.HostAndPort().toUtf8());
        FakePrompts prompts;
        d.Reset();
        {
            MainWindow window;
            window.Init();
            Settings::Set("username", "dave");
            Settings::Set("password", "pw");
            gp_server->Connect();
            QVERIFY(server.WaitForSessions(1));
            QVERIFY(!gp_server->IsConnected());
        }
        QCOMPARE(SnapshotCount(), 1);
        qunsetenv("LARKSPUR_SERVER_HOST");
    }
};

QTEST_MAIN(TestPeriodicSave)
#include "tst_periodicsave.moc"
