#include "support/ClientProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

namespace {
// A process start, or a second start's end, under a sanitizer on a busy
// two-core machine can take many seconds. How fast it is is no test's
// business: the limit only catches a start that never gets there. A second
// start ends by itself, without waiting for the first to end: the first keeps
// running throughout.
constexpr int processLimitMs = 60000;
}  // namespace

// Starts the real program, each process with a home folder of its own.
class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void secondStartEndsAtOnceAndFirstKeepsRunning_data();
    void secondStartEndsAtOnceAndFirstKeepsRunning();
    void lockOfAKilledInstanceIsTakenOver();
    void usersWithOtherHomeFoldersDoNotCollide();

private:
    QProcess* Start(const QTemporaryDir& i_home);
    static QString LockFile(const QTemporaryDir& i_home);
    static qint64 LockHolder(const QTemporaryDir& i_home);

    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestSingleInstance::cleanup()
{
    for (auto& process : m_processes) {
        process->kill();
        process->waitForFinished(5000);
    }
    m_processes.clear();
}

QProcess* TestSingleInstance::Start(const QTemporaryDir& i_home)
{
    m_processes.push_back(std::make_unique<QProcess>());
    QProcess* process = m_processes.back().get();
    process->setProcessEnvironment(LoopbackClientEnvironment(i_home.path()));
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(ClientProgram(), QStringList());
    return process->waitForStarted(processLimitMs) ? process : nullptr;
}

QString TestSingleInstance::LockFile(const QTemporaryDir& i_home)
{
    return i_home.path() + "/.LarkspurQt-" + QString::number(geteuid()) + ".lock";
}

// The process id written on the first line of the lock file, or 0.
qint64 TestSingleInstance::LockHolder(const QTemporaryDir& i_home)
{
    QFile lock(LockFile(i_home));
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    return lock.readLine().trimmed().toLongLong();
}

void TestSingleInstance::secondStartEndsAtOnceAndFirstKeepsRunning_data()
{
    QTest::addColumn<int>("lockAgeSecs");
    QTest::newRow("fresh lock") << 0;
    // A running instance keeps its lock however long it has run.
    QTest::newRow("lock an hour old") << 3600;
}

void TestSingleInstance::secondStartEndsAtOnceAndFirstKeepsRunning()
{
    QFETCH(int, lockAgeSecs);
    QTemporaryDir home;
    QProcess* first = Start(home);
    QVERIFY(first);
    QTRY_COMPARE_WITH_TIMEOUT(LockHolder(home), first->processId(), processLimitMs);
    QFile lock(LockFile(home));
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-lockAgeSecs),
                             QFileDevice::FileModificationTime));
    lock.close();

    QProcess* second = Start(home);
    QVERIFY(second);
    QVERIFY(second->waitForFinished(processLimitMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);

    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(LockHolder(home), first->processId());
}

void TestSingleInstance::lockOfAKilledInstanceIsTakenOver()
{
    QTemporaryDir home;
    QProcess* first = Start(home);
    QVERIFY(first);
    QTRY_COMPARE_WITH_TIMEOUT(LockHolder(home), first->processId(), processLimitMs);
    first->kill();
    QVERIFY(first->waitForFinished(5000));
    QVERIFY(QFile::exists(LockFile(home)));

    QProcess* second = Start(home);
    QVERIFY(second);
    QTRY_COMPARE_WITH_TIMEOUT(LockHolder(home), second->processId(), processLimitMs);
    QCOMPARE(second->state(), QProcess::Running);
}

void TestSingleInstance::usersWithOtherHomeFoldersDoNotCollide()
{
    QTemporaryDir firstHome;
    QTemporaryDir secondHome;
    QProcess* first = Start(firstHome);
    QProcess* second = Start(secondHome);
    QVERIFY(first && second);
    QTRY_COMPARE_WITH_TIMEOUT(LockHolder(firstHome), first->processId(), processLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(LockHolder(secondHome), second->processId(), processLimitMs);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(second->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
