#include "app/MainWindow.h"
#include "support/FakePrompts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// A start whose only snapshot cannot be read tells the user and goes on.
class TestStartupBadSnapshot : public QObject {
    Q_OBJECT

private slots:
    void unreadableSnapshotShowsTheBoxAndStartsAfresh()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        QFile bad(home.path() + "/.Larkspur.1700000000000");
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("\xff\xff\xff\x7f garbage");
        bad.close();

        FakePrompts prompts;
        MainWindow window;
        window.Init();
        QVERIFY(window.IsInitialized());
        // The box, then the first-run questions, as no user name could be read.
        QCOMPARE(prompts.m_records.size(), 5);
        QCOMPARE(prompts.m_records.first().m_title, QString("Error loading configuration data"));
        QCOMPARE(prompts.m_records[1].m_title, QString("Set Username/Password"));
        QCOMPARE(prompts.m_records.last().m_title, QString("In the future"));
        QCOMPARE(prompts.m_records.first().m_text,
                 QString("Your client configuration data could not be loaded. Starting from scratch..."));
    }
};

QTEST_MAIN(TestStartupBadSnapshot)
#include "tst_startup_badsnapshot.moc"
