#include "app/MainWindow.h"
#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "support/FakePrompts.h"
#include "ui_services/SizeManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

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

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
    }

    void firstStartThenShutdownSavesTheSettings()
    {
        FakePrompts prompts;
        {
            MainWindow window;
            window.Init();
            QCOMPARE(window.windowTitle(), QString("LarkspurQt build 2013.11.6"));
            QVERIFY(window.IsInitialized());
            QVERIFY(dataSaver && gp_server && peerMessenger && sizeManager);
            QCOMPARE(Titles(prompts), (QStringList{"Set Username/Password", "Share a folder?", "Add Shared Folder", "In the future"}));
            QCOMPARE(Settings::Get("data_version"), QString("1"));
            Settings::Set("max_results_per_search", "77");
        }
        QVERIFY(!gp_server && !dataSaver && !peerMessenger);

        const QStringList snapshots = QDir(m_home.path()).entryList({".Larkspur.*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(snapshots.size(), 1);
        QCOMPARE(QFile(m_home.path() + "/" + snapshots.first()).permissions() & 0x0077, QFileDevice::Permissions());

        // A fresh store that declares the settings finds the value again.
        d.Reset();
        Settings::DeclareTypes();
        DataSaver saver;
        saver.AddSavedType("global");
        saver.AddSavedByConnectionType("global_value", "global");
        saver.Load(m_home.path() + "/.Larkspur");
        QCOMPARE(Settings::Get("max_results_per_search"), QString("77"));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
