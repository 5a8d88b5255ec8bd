/*
 * Takes the whole client through one run with RestartFixture and then reads the snapshot it left
 * with a separate DataSaver. The global services and the prompts are checked while the window is
 * up; the file is checked after EndRun(), since the settings are saved at exit.
 */
#include "app/MainWindow.h"
#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "support/RestartFixture.h"
#include "ui_services/SizeManager.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Keeps the order in which the prompts came, so comparing the list checks their sequence too.
QStringList Titles(const FakePrompts& i_prompts)
{
    QStringList titles;
    for (const FakePrompts::Record& record : i_prompts.m_records)
        titles << record.m_title;
    return titles;
}

} // namespace

// One start and one shutdown of the whole window in a fresh profile: the
// title, the components made, and the state saved at exit.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void firstStartThenShutdownSavesTheSettings()
    {
        RestartFixture runs;
        QVERIFY(runs.IsValid());
        {
            MainWindow& window = runs.NextRun();
            QCOMPARE(window.windowTitle(), QString("LarkspurQt build 2013.11.6"));
            QVERIFY(window.IsInitialized());
            QVERIFY(dataSaver && gp_server && peerMessenger && sizeManager);
            QCOMPARE(Titles(runs.m_prompts), (QStringList{"Set Username/Password", "Share a folder?", "Add Shared Folder", "In the future"}));
            QCOMPARE(Settings::Get("data_version"), QString("1"));
            // Differs from the default of 10000, so reading 77 later proves that the value came
            // from the file.
            Settings::Set("max_results_per_search", "77");
        }
        runs.EndRun();
        QVERIFY(!gp_server && !dataSaver && !peerMessenger);

        // The names begin with a dot, so without QDir::Hidden the list would be empty.
        const QStringList snapshots = QDir(runs.Home()).entryList({".Larkspur.*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(snapshots.size(), 1);
        // The mask 0x0077 covers read, write and execute for group and others; the snapshot must
        // grant none of them.
        QCOMPARE(QFile(runs.Home() + "/" + snapshots.first()).permissions() & 0x0077, QFileDevice::Permissions());

        // A fresh store that declares the settings finds the value again.
        Settings::DeclareTypes();
        DataSaver saver;
        saver.AddSavedType("global");
        saver.AddSavedByConnectionType("global_value", "global");
        saver.Load(runs.Home() + "/.Larkspur");
        QCOMPARE(Settings::Get("max_results_per_search"), QString("77"));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
