// The new-version check: one request per run after the first login, the
// reading of the version document, the offer rule against the running and
// the skipped build, and failures that offer nothing.
#include "support/FakeWebServer.h"
#include "support/ServerHarness.h"

#include "server/ServerItems.h"
#include "server/UpdateChecker.h"
#include "store/Settings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Runs UpdateChecker against a local web server whose address it gets through an environment
// variable. This class opens the checker's private network manager, whose finished signal tells
// the tests that a request has ended even when no offer follows. RunCheck() asks for a check
// directly, while firstLoginOnlyRequests() lets logins of the harness trigger it. Harness and web
// server are shared by all tests, so init() resets the site, the document, the silence and the
// skipped build before each one.
class UpdateCheckerTestAccess {
public:
    static QNetworkAccessManager& Manager(UpdateChecker& io_checker) { return io_checker.m_networkAccessManager; }
};

namespace {

const char* const kWebVariable = "LK_WEB_URL";
// Builds are compared as plain integers, so 20131107 is the smallest number that counts as newer.
const qint64 kRunningBuild = 20131106;

// A checker that has sent its request and seen its answer.
struct FinishedCheck {
    std::unique_ptr<UpdateChecker> mp_checker = std::make_unique<UpdateChecker>();
    // Declared after the checker it watches, and therefore destroyed before it.
    std::unique_ptr<QSignalSpy> mp_offers;
};

} // namespace

class TestUpdateChecker : public QObject {
    Q_OBJECT

    ServerHarness m_harness;
    FakeWebServer m_web;

    // Has to be called before the checker asks for the document; init() sets the normal address
    // again for the next test.
    void PointAt(const QUrl& i_site) { qputenv(kWebVariable, i_site.toString().toUtf8()); }

    // Runs one check to its end; the offers it made are in mp_offers.
    void RunCheck(FinishedCheck& io_check)
    {
        UpdateChecker& checker = *io_check.mp_checker;
        checker.Init(kRunningBuild);
        // Set before the wait, so that callers can use mp_offers even if the QVERIFY below fails,
        // which leaves only this helper and not the test that called it.
        io_check.mp_offers = std::make_unique<QSignalSpy>(&checker, &UpdateChecker::NewVersion);
        // Waits for the end of the request and not for NewVersion, which a refused or failed
        // document never emits. The spy exists before the request is made, so the signal cannot be
        // missed.
        QSignalSpy finished(&UpdateCheckerTestAccess::Manager(checker), &QNetworkAccessManager::finished);
        checker.CheckForNewVersion();
        QVERIFY(finished.wait(5000));
    }

    // Logs in again, through a disconnection.
    void LogInAgain()
    {
        gp_server->Disconnect();
        QVERIFY(m_harness.LogIn());
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as variants, so the pointer type that finished carries
        // must be known to the meta-type system.
        qRegisterMetaType<QNetworkReply*>();
        // The port is known only once the server listens, and init() reads the address before each
        // test.
        QVERIFY(m_web.Listen());
        QVERIFY(m_harness.Start("me", "pw"));
    }

    void init()
    {
        PointAt(m_web.Address());
        // An empty document offers nothing, so a test that sets none of its own gets no offer by
        // accident.
        m_web.Serve(200, QByteArray());
        m_web.SetSilent(false);
        // Rows of document() store a skipped build, which would otherwise hold back offers in
        // later rows.
        ServerItems::ClearSetting("skip_version");
    }

    void cleanupTestCase() { qunsetenv(kWebVariable); }

    // Only the first login of a run asks, and it asks for the version file.
    void firstLoginOnlyRequests()
    {
        // The list of paths grows over all tests, so requests are counted from here.
        const int before = m_web.RequestedPaths().size();
        UpdateChecker checker;
        checker.Init(kRunningBuild);
        QSignalSpy finished(&UpdateCheckerTestAccess::Manager(checker), &QNetworkAccessManager::finished);
        // Gives a request made too early, by the constructor or by Init(), time to show up.
        QTest::qWait(50);
        QCOMPARE(m_web.RequestedPaths().size(), before);

        LogInAgain();
        QVERIFY(finished.wait(5000));
        QCOMPARE(m_web.RequestedPaths().mid(before), QStringList{"/qtversion.txt"});

        LogInAgain();
        LogInAgain();
        // Nothing is expected to happen, so there is no signal to wait for; the pause lets an
        // unwanted second request arrive before the count.
        QTest::qWait(200);
        QCOMPARE(m_web.RequestedPaths().size(), before + 1);
        QCOMPARE(finished.count(), 1);
    }

    void document_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<qint64>("version");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("description");

        const QByteArray head = "http://dl.example/files\nLarkspurQt-20991231\n";
        // The link is put together from base, "/Linux/", package name and ".tgz".
        const QString link = "http://dl.example/files/Linux/LarkspurQt-20991231.tgz";
        const QStringList none;

        // The byte 0xE9 alone is not valid UTF-8 and has to be read as Latin-1 to give U+00E9. The
        // empty line within the description is kept.
        QTest::newRow("newer than both") << "20991231\n" + head + "First\n\ncaf\xe9\n" << "20131107" << true
                                         << qint64(20991231) << link << QStringList{"First", "", "caf\u00e9"};
        QTest::newRow("one above the running build") << "20131107\n" + head << "" << true << qint64(20131107) << link << none;
        QTest::newRow("equal to the running build") << "20131106\n" + head << "" << false << qint64(0) << "" << none;
        QTest::newRow("older than the running build") << "20121231\n" + head << "" << false << qint64(0) << "" << none;
        // The offer needs a number above the skipped build too: 20991231 is refused against itself
        // and, in the next row, accepted against 20991230.
        QTest::newRow("equal to the skipped build") << "20991231\n" + head << "20991231" << false << qint64(0) << "" << none;
        QTest::newRow("one above the skipped build") << "20991231\n" + head << "20991230" << true << qint64(20991231) << link << none;
        QTest::newRow("text behind the number") << "20991231x\n" + head << "" << false << qint64(0) << "" << none;
        // Twenty digits exceed the range of a 64-bit integer, so there is no number to compare.
        QTest::newRow("number out of range") << "99999999999999999999\n" + head << "" << false << qint64(0) << "" << none;
        QTest::newRow("white space around the number") << " 20991231\t\n" + head << "" << true << qint64(20991231) << link << none;
        QTest::newRow("carriage returns") << QByteArray("20991231\r\nhttp://dl.example/files\r\nLarkspurQt-20991231\r\nOne\r\n")
                                          << "" << true << qint64(20991231) << link << QStringList{"One"};
        QTest::newRow("three lines") << "20991231\n" + head << "" << true << qint64(20991231) << link << none;
        // The package name counts even without its line feed, unlike a description line: two rows
        // further down, "Dropped" is left out for lack of one.
        QTest::newRow("three lines, the last without line feed") << "20991231\n" + head.chopped(1) << "" << true << qint64(20991231)
                                                                 << link << none;
        QTest::newRow("last line without line feed") << "20991231\n" + head + "Kept\nDropped" << "" << true << qint64(20991231)
                                                     << link << QStringList{"Kept"};
        // An empty line keeps its place. Were it skipped, the package name would move up and be
        // taken for the base.
        QTest::newRow("empty line 2") << QByteArray("20991231\n\nLarkspurQt-20991231\nText\n") << "" << false << qint64(0) << ""
                                      << none;
        QTest::newRow("blank line 2") << QByteArray("20991231\n \t\nLarkspurQt-20991231\n") << "" << false << qint64(0) << "" << none;
        QTest::newRow("empty line 3") << QByteArray("20991231\nhttp://dl.example/files\n\nText\n") << "" << false << qint64(0) << ""
                                      << none;
        QTest::newRow("only two lines") << QByteArray("20991231\nhttp://dl.example/files\n") << "" << false << qint64(0) << ""
                                        << none;
        QTest::newRow("empty document") << QByteArray() << "" << false << qint64(0) << "" << none;
        QTest::newRow("secure web base") << QByteArray("20991231\nhttps://dl.example\nPkg\n") << "" << true << qint64(20991231)
                                         << "https://dl.example/Linux/Pkg.tgz" << none;
        for (const char* base : {"file:///tmp", "ftp://dl.example/files", "javascript:alert(1)//", "dl.example/files", "http://"})
            QTest::newRow(qPrintable(QString("base %1").arg(base)))
                << "20991231\n" + QByteArray(base) + "\nPkg\n" << "" << false << qint64(0) << "" << none;
    }

    void document()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, skipped);
        QFETCH(bool, offered);
        // Rows with an empty value run with the setting absent, as init() left it, and not with an
        // empty text stored.
        if (!skipped.isEmpty())
            Settings::Set("skip_version", skipped);
        m_web.Serve(200, document);

        FinishedCheck check;
        RunCheck(check);
        QSignalSpy& offers = *check.mp_offers;
        QCOMPARE(offers.count(), offered ? 1 : 0);
        // Without an offer there is no first entry to read below.
        if (!offered)
            return;
        QTEST(offers.at(0).at(0).value<qint64>(), "version");
        QTEST(offers.at(0).at(1).toString(), "link");
        QTEST(offers.at(0).at(2).toStringList(), "description");
    }

    // Failed fetches offer nothing and leave the checker usable.
    void failedFetch_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("not found") << "404";
        QTest::newRow("server error with a document") << "500";
        QTest::newRow("connection refused") << "refused";
        QTest::newRow("oversized document") << "oversized";
    }

    void failedFetch()
    {
        QFETCH(QString, failure);
        // Complete and newer than the running build. In the oversized case it stands intact at the
        // front, so only the length, more than kMaxDocumentBytes, can be the reason for refusing
        // it.
        const QByteArray document = "20991231\nhttp://dl.example\nPkg\n";
        if (failure == "404")
            m_web.Serve(404, "<html><body>Not Found</body></html>\n");
        else if (failure == "500")
            m_web.Serve(500, "Internal error\n" + document);
        else if (failure == "oversized")
            m_web.Serve(200, document + QByteArray(UpdateChecker::kMaxDocumentBytes, 'x') + "\n");
        else {
            // A port that was free a moment ago and has no listener now.
            QTcpServer probe;
            // Port 0 lets the system choose a free port; after close() a connection to it is
            // refused.
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            const quint16 port = probe.serverPort();
            probe.close();
            PointAt(QUrl(QString("http://127.0.0.1:%1/").arg(port)));
        }
        FinishedCheck check;
        // The network manager emits finished for failed requests as well, so the same wait serves
        // every row.
        RunCheck(check);
        QCOMPARE(check.mp_offers->count(), 0);
    }

    // A request still under way ends with the checker, without a call into it.
    void destroyedWhileWaiting()
    {
        // The server takes the request but does not answer, which keeps the reply pending.
        m_web.SetSilent(true);
        const int before = m_web.RequestedPaths().size();
        auto checker = std::make_unique<UpdateChecker>();
        checker->Init(kRunningBuild);
        checker->CheckForNewVersion();
        // Makes sure that the request is really under way before the checker is destroyed.
        QVERIFY(m_web.WaitForRequests(before + 1));
        checker.reset();
        // Runs the event loop once more, so that a late signal aimed at the destroyed checker
        // would show itself within this test.
        QTest::qWait(20);
    }
};

QTEST_MAIN(TestUpdateChecker)
#include "tst_updatechecker.moc"
