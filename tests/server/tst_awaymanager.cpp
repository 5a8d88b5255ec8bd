// The own away status: the idle rule, the user's choice, the option, and
// what reaches the server (message 28: 1 away, 2 available), also across a
// new login.
#include "support/ServerHarness.h"
#include "support/Wire.h"

#include "server/AwayManager.h"
#include "store/Settings.h"
#include "ui_services/ApplicationHost.h"

#include <QSignalSpy>
#include <QtTest>

// Plays short scripts of idle, resume, choice, connection and settings steps on one AwayManager
// and compares three records of the outcome: the code 28 frames at the fake server, the AwaySet
// signals and the stored status text. The manager, the settings and the harness live through the
// whole run, so init() brings them back to logged in, available and automatic before each test.
// Frames arrive with a delay, which is why a test calls Flush() before it reads them.
class TestAwayManager : public QObject {
    Q_OBJECT

    ServerHarness m_harness;
    // Copied in initTestCase(), because init() runs before the first test and sets both options
    // itself, which would hide what construction wrote.
    QString m_statusAfterConstruction;
    QString m_autoAwayAfterConstruction;

    FakeServer& fake() { return m_harness.m_fake; }
    AwayManager& away() { return *AwayManager::Obj(); }

    // Waits until every frame sent before it reached the fake server: a
    // status request sent last arrives after them on the same connection.
    bool Flush()
    {
        if (!gp_server->IsConnected())
            return true;
        // Counted before the request goes out, so that requests already recorded do not end the
        // wait: with 2 on record it waits for a third.
        const int before = fake().FramesWithCode(7).size();
        gp_server->GetUserStatus("flush");
        return fake().WaitForFrames(7, before + 1);
    }

    QStringList SentStatuses() const
    {
        QStringList statuses;
        for (const FakeServer::Frame& frame : m_harness.m_fake.FramesWithCode(28))
            statuses << QString::number(WireReader(frame.m_fields).U32());
        return statuses;
    }

    // QVERIFY and QFAIL in here return from Step() alone, so the caller has to look at
    // currentTestFailed() after each step.
    void Step(const QString& i_step)
    {
        // Idle and resume are invoked by name, so no real idle time has to pass. A "set" step
        // writes past the manager: "set auto_away_on_idle Yes" splits into the key
        // auto_away_on_idle and the text Yes.
        if (i_step == "idle")
            QMetaObject::invokeMethod(&away(), "OnUserActivityIdle");
        else if (i_step == "resume")
            QMetaObject::invokeMethod(&away(), "OnUserActivityResumed");
        else if (i_step == "away" || i_step == "available")
            away().SetAway(i_step == "away");
        else if (i_step == "auto off")
            away().SetAutoAwayOnIdle(false);
        else if (i_step == "disconnect")
            gp_server->Disconnect();
        else if (i_step == "login")
            QVERIFY(m_harness.LogIn());
        else if (i_step.startsWith("set "))
            Settings::Set(i_step.section(' ', 1, 1).toUtf8().constData(), i_step.section(' ', 2));
        else
            QFAIL(qPrintable("unknown step " + i_step));
    }

private slots:
    void initTestCase()
    {
        g_showIsOver = false;
        QVERIFY(m_harness.Start("me", "pw"));
        QVERIFY(m_harness.LogIn());
        // Both values are the opposite of the defaults and are stored before Obj() is called, so
        // defaults read back afterwards show that construction wrote them.
        Settings::Set("availability_status", "away");
        Settings::Set("auto_away_on_idle", "no");
        AwayManager::Obj();
        m_statusAfterConstruction = Settings::Get("availability_status");
        m_autoAwayAfterConstruction = Settings::Get("auto_away_on_idle");
    }

    void init()
    {
        if (!gp_server->IsConnected())
            QVERIFY(m_harness.LogIn());
        away().SetAway(false);
        away().SetAutoAwayOnIdle(true);
        // The reset can send a status frame of its own; it has to arrive before ClearFrames(), or
        // it would count as the test's first one.
        QVERIFY(Flush());
        fake().ClearFrames();
    }

    // Made before the load, it writes the defaults over whatever is there,
    // so that the loaded values are the ones that count.
    void constructionWritesTheDefaults()
    {
        QCOMPARE(m_statusAfterConstruction, QString("available"));
        QCOMPARE(m_autoAwayAfterConstruction, QString("yes"));
        QCOMPARE(AwayManager::Obj(), &away());
    }

    // A change to available reads 2 in "sent", which holds the wire values, but 0 in "emitted",
    // which holds the AwaySet argument.
    void statusChanges_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<QString>("statusAtEnd");
        QTest::newRow("idle then resume") << QStringList{"idle", "resume"} << QStringList{"1", "2"}
                                          << QStringList{"1", "0"} << "available";
        QTest::newRow("idle twice sends once") << QStringList{"idle", "idle"} << QStringList{"1"}
                                               << QStringList{"1"} << "away";
        QTest::newRow("resume while available does nothing") << QStringList{"resume"} << QStringList()
                                                             << QStringList() << "available";
        // Idle finds the status already away and does not take it over, so resume leaves the
        // user's choice alone and 1 is sent just once.
        QTest::newRow("away by hand survives idle and resume")
            << QStringList{"away", "idle", "resume"} << QStringList{"1"} << QStringList{"1"} << "away";
        QTest::newRow("available by hand gives the rule back")
            << QStringList{"away", "available", "idle"} << QStringList{"1", "2", "1"} << QStringList{"1", "0", "1"}
            << "away";
        QTest::newRow("auto off during an automatic away stays away")
            << QStringList{"idle", "auto off", "resume"} << QStringList{"1"} << QStringList{"1"} << "away";
        QTest::newRow("auto off: idle does nothing") << QStringList{"auto off", "idle"} << QStringList()
                                                     << QStringList() << "available";
        QTest::newRow("auto holding another text than yes")
            << QStringList{"set auto_away_on_idle Yes", "idle"} << QStringList() << QStringList() << "available";
        QTest::newRow("a status other than away counts as available")
            << QStringList{"set availability_status Away", "resume"} << QStringList() << QStringList() << "Away";
        // The setting is written directly, so no signal comes for it, and the login sends 1. Idle
        // adds nothing, but resume undoes this away, unlike one chosen by hand: 2 on the wire and
        // the single signal 0.
        QTest::newRow("restored away: sent at login, undone by the rule")
            << QStringList{"set availability_status away", "disconnect", "login", "idle", "resume"}
            << QStringList{"1", "2"} << QStringList{"0"} << "available";
        QTest::newRow("away while offline is sent after the next login")
            << QStringList{"disconnect", "away", "login"} << QStringList{"1"} << QStringList{"1"} << "away";
        QTest::newRow("available while offline sends nothing, then or later")
            << QStringList{"disconnect", "available", "login"} << QStringList() << QStringList{"0"} << "available";
        QTest::newRow("the same choice again is sent again")
            << QStringList{"away", "away"} << QStringList{"1", "1"} << QStringList{"1", "1"} << "away";
    }

    void statusChanges()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, emitted);
        QFETCH(QString, statusAtEnd);
        // Made after init() has reset the manager, so a signal from the reset is not among those
        // compared.
        QSignalSpy spy(&away(), &AwayManager::AwaySet);
        for (const QString& step : steps) {
            Step(step);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(Flush());
        QCOMPARE(SentStatuses(), sent);
        QStringList signalled;
        for (const QList<QVariant>& arguments : spy)
            signalled << QString::number(arguments.at(0).toBool());
        QCOMPARE(signalled, emitted);
        QCOMPARE(Settings::Get("availability_status"), statusAtEnd);
        QCOMPARE(away().IsAway(), statusAtEnd == "away");
    }

    // The away status goes out right after the login, before anything the
    // user does next.
    void awayIsSentAsPartOfTheLogin()
    {
        away().SetAway(true);
        gp_server->Disconnect();
        fake().ClearFrames();
        QVERIFY(m_harness.LogIn());
        QVERIFY(Flush());
        const QList<quint32> codes = fake().Codes();
        QCOMPARE(codes.count(28), 1);
        // Flush() sent the last code 7 after the login had returned, so a 28 before it went out
        // ahead of that request.
        QVERIFY(codes.indexOf(28) < codes.lastIndexOf(7));
        // The newest session has the index SessionCount() - 1, so this ties the frame to the new
        // connection and not to the one closed above.
        QCOMPARE(fake().FramesWithCode(28).first().m_session, fake().SessionCount() - 1);
    }
};

QTEST_MAIN(TestAwayManager)
#include "tst_awaymanager.moc"
