#include "app/MainWindow.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "support/ClientProcess.h"
#include "support/FakePrompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {

// One run of the client in a child process: start, do what the mode says,
// print what the parent checks, exit through the normal shutdown.
int RunChild(const QByteArray& i_mode)
{
    FakePrompts prompts;
    QTextStream out(stdout);
    {
        MainWindow window;
        window.show();
        window.Init();
        QTest::qWait(20);
        if (i_mode == "change") {
            Settings::Set("max_results_per_search", "2345");
            window.setGeometry(QRect(40, 30, 750, 730));
            QTest::qWait(50);
        } else if (i_mode == "reset") {
            Settings::Set("reset_size_settings", "yes");
        }
        const QRect geometry = window.geometry();
        QStringList titles;
        for (const FakePrompts::Record& record : prompts.m_records)
            titles << record.m_title;
        out << Settings::Get("max_results_per_search") << "\n"
            << geometry.x() << " " << geometry.y() << " " << geometry.width() << " " << geometry.height() << "\n"
            << d.GetType("sizer_window")->ItemCount() << "\n"
            << titles.join("|") << "\n"
            << Settings::Get("reset_size_settings") << "\n";
        out.flush();
    }
    return 0;
}

} // namespace

// Exit and restart in real processes sharing one home folder: what one run
// changed, the next finds again.
class TestRestart : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    struct Report {
        QString m_results;
        QRect m_geometry;
        int m_sizerWindows = -1;
        QStringList m_prompts;
        QString m_resetRequest;
    };

    Report Run(const QString& i_mode)
    {
        QProcess child;
        QProcessEnvironment env = LoopbackClientEnvironment(m_home.path());
        env.insert("LK_RESTART_CHILD", i_mode);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        Report report;
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            qWarning() << child.readAllStandardError();
            return report;
        }
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
        if (lines.size() < 5)
            return report;
        report.m_results = lines[0];
        const QStringList rect = lines[1].split(' ');
        report.m_geometry = QRect(rect.value(0).toInt(), rect.value(1).toInt(), rect.value(2).toInt(),
                                  rect.value(3).toInt());
        report.m_sizerWindows = lines[2].toInt();
        report.m_prompts = lines[3].split('|', Qt::SkipEmptyParts);
        report.m_resetRequest = lines[4];
        return report;
    }

    QStringList Snapshots() const
    {
        QDir home(m_home.path());
        QStringList names = home.entryList({".Larkspur.*"}, QDir::Files | QDir::Hidden, QDir::Name);
        for (QString& name : names)
            name = home.filePath(name);
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
    }

    // The first run of this sequence starts from nothing: the first-run
    // questions come, in their order, and nothing is in the profile yet.
    void firstRunChangesSettingAndGeometry()
    {
        const Report first = Run("change");
        QCOMPARE(first.m_results, QString("2345"));
        QCOMPARE(first.m_geometry, QRect(40, 30, 750, 730));
        QCOMPARE(first.m_prompts, (QStringList{"Set Username/Password", "Share a folder?",
                                                 "Add Shared Folder", "In the future"}));
    }

    void restartFindsThemAgain()
    {
        const Report second = Run("report");
        QCOMPARE(second.m_results, QString("2345"));
        QCOMPARE(second.m_geometry, QRect(40, 30, 750, 730));
        QCOMPARE(second.m_sizerWindows, 1);
    }

    // A newest snapshot that cannot be read is skipped for the one before,
    // without a word to the user beyond the usual first-run questions.
    void corruptNewestSnapshotIsSkipped()
    {
        const QStringList before = Snapshots();
        QVERIFY(!before.isEmpty());
        QFile bad(m_home.path() + "/.Larkspur.99999999999999");
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray("\x00\x00\x00\x05", 4) + "garbage");
        bad.close();
        const Report report = Run("report");
        QCOMPARE(report.m_results, QString("2345"));
        QVERIFY(!report.m_prompts.contains("Error loading configuration data"));
        QFile::remove(bad.fileName());
    }

    // Asking for the sizes to be reset forgets them at exit, and the request
    // itself does not outlive that exit.
    void resetSizeSettingsForgetsTheGeometry()
    {
        Run("reset");
        const Report after = Run("report");
        QCOMPARE(after.m_results, QString("2345"));
        QCOMPARE(after.m_sizerWindows, 1); // registered anew by this run, with this run's geometry
        QVERIFY(after.m_geometry != QRect(40, 30, 750, 730));
        QCOMPARE(after.m_resetRequest, QString());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QByteArray child = qgetenv("LK_RESTART_CHILD");
    if (!child.isEmpty())
        return RunChild(child);
    TestRestart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restart.moc"
