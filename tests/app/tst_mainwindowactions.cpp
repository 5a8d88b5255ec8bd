/*
 * Drives one started MainWindow through its tool bar actions and reads the outcome from its form,
 * the settings, the recorded prompts and the fake server. Actions are sent through the signal of
 * the global actionBar, so the window's own handlers do the work. The window and the global store
 * are shared by all the tests, so these disconnect, remove the extensions and the user they add,
 * and close the report they open. Only the prompt records are cleared before each test.
 */
#include "app/MainWindow.h"
#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/Settings.h"
#include "support/MainWindowHarness.h"
#include "ui_MainWindow.h"
#include "ui_services/ActionSetToolBar.h"
#include "views/browse/SharedFilesRescannedDialog.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Sorting makes the comparison independent of the order in which the window lists the entries.
QStringList Words(const QString& i_text)
{
    QStringList words = i_text.split(' ', Qt::SkipEmptyParts);
    words.sort();
    return words;
}

} // namespace

// The tool bar actions of the Login and File Sharing pages and what the
// window shows for the shares, on the whole started window.
class TestMainWindowActions : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    // Refers into m_harness, which therefore has to be declared before it.
    FakeServer& m_fake = m_harness.m_fake;
    // Owned by the harness. It is null until initTestCase() has started the window, and QtTest
    // calls init() only after that.
    FakePrompts* mp_prompts = nullptr;

    Ui_MainWindow& Form() { return m_harness.Window().Form(); }

    // The tests check results right after this call, so they rely on the handlers running inside
    // the emit.
    void Trigger(const char* i_action) { emit actionBar->ActionTriggered(nullptr, i_action); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start());
        mp_prompts = m_harness.mp_prompts.get();
    }

    void init() { mp_prompts->m_records.clear(); }

    // While a login is under way the name may still be changed, and a second
    // connect request starts nothing.
    void connectAndLoginAsWhileConnectingAndOnline()
    {
        // Without an answer the attempt stays under way, which is the state that the next steps
        // need.
        m_fake.IgnoreLogins();
        Trigger("connect_disconnect");
        QVERIFY(m_fake.WaitForSessions(1));
        Trigger("connect_disconnect");
        Trigger("login_as");
        // The single record is the login dialog; the second connect request showed nothing.
        QCOMPARE(mp_prompts->m_records.size(), 1);
        QCOMPARE(mp_prompts->m_records.first().m_kind, FakePrompts::Kind::Dialog);
        QTest::qWait(50);
        QCOMPARE(m_fake.SessionCount(), 1);

        // The lost attempt ends as a failure; then a login succeeds.
        QSignalSpy failures(gp_server, &Server::ConnectionFailed);
        // The spy must exist before the sessions are closed, or the failure could be reported
        // unseen.
        m_fake.CloseAll();
        QVERIFY(failures.wait(5000));
        // Done only once the failure has been reported, because a connect request during an
        // attempt starts nothing.
        m_fake.AcceptLogins();
        Trigger("connect_disconnect");
        QVERIFY(QTest::qWaitFor([] { return gp_server->IsConnected(); }, 5000));
        mp_prompts->m_records.clear();
        Trigger("login_as");
        QCOMPARE(PromptTexts(*mp_prompts), QStringList("Cannot change username while online|You must be disconnected "
                                                 "from the Larkspur server to change your username."));
        // While online the same action disconnects, and the state has changed by the time the call
        // returns.
        Trigger("connect_disconnect");
        QVERIFY(!gp_server->IsConnected());
    }

    void theDownloadFolderIsStoredOnlyWhenChosen()
    {
        const QString before = Settings::Get("download_folder");
        // Puts the stored folder into the box first, so that a change made by a cancelled choice
        // would show. No directory is queued yet, and the folder prompt then counts as cancelled.
        Form().downloadFolderEdit->setText(before);
        Trigger("set_download_folder");
        QCOMPARE(Settings::Get("download_folder"), before);
        QCOMPARE(Form().downloadFolderEdit->text(), before);

        const QString chosen = m_harness.m_home.path() + "/Larkspur Downloads 2";
        mp_prompts->m_directories << chosen;
        Trigger("set_download_folder");
        QCOMPARE(Settings::Get("download_folder"), chosen);
        QCOMPARE(Form().downloadFolderEdit->text(), chosen);
        QCOMPARE(mp_prompts->m_records.last().m_title, QString("Set Download Folder"));
    }

    void theExcludedExtensionsAreShownAfterEachChange()
    {
        Type* extensions = d.GetType("excluded_download_extension");
        // Clears whatever the started profile holds, so that the box can be compared with exact
        // texts.
        extensions->RemoveAllItems();
        QCOMPARE(Form().excludedExtensionsEdit->text(), QString());
        // GetItem() creates the item when it is missing, while HasItem() below looks up one that
        // is there. The box must follow at once, with no wait in between.
        extensions->GetItem("mp3");
        QCOMPARE(Form().excludedExtensionsEdit->text(), QString("mp3"));
        extensions->GetItem("ogg");
        QCOMPARE(Words(Form().excludedExtensionsEdit->text()), QStringList({"mp3", "ogg"}));
        // Words() drops empty parts, so a doubled blank between two entries can only be found in
        // the raw text.
        QVERIFY(!Form().excludedExtensionsEdit->text().contains("  "));
        extensions->HasItem(Value("mp3")).Remove();
        QCOMPARE(Form().excludedExtensionsEdit->text(), QString("ogg"));
        extensions->HasItem(Value("ogg")).Remove();
        QCOMPARE(Form().excludedExtensionsEdit->text(), QString());
    }

    void theUserListImportReportsItsOutcome_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("outcome");
        // The length is given because the data holds zero bytes, and the first of them would
        // otherwise end it after one byte. Eight bytes come before the five letters, so left(10)
        // below breaks off after "ca".
        const QByteArray carol = QByteArray("\x01\0\0\0\x05\0\0\0carol", 13);
        QTest::newRow("cancelled") << false << QByteArray() << QString();
        QTest::newRow("one user") << true << carol << "Import successful.";
        QTest::newRow("truncated") << true << carol.left(10) << "Import could not be completed successfully.";
    }

    void theUserListImportReportsItsOutcome()
    {
        QFETCH(bool, chosen);
        QFETCH(QByteArray, file);
        QFETCH(QString, outcome);
        const QString title = "Importing user list from original Larkspur client";
        if (chosen) {
            // The file must be complete and closed before the click, as the import opens it by the
            // path queued here for the file prompt.
            const QString path = m_harness.m_home.path() + "/kinroll.cfg";
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(file);
            out.close();
            mp_prompts->m_fileAnswers << path;
        }
        Form().importUserListButton->click();
        // Collects the boxes afresh at each call, so that the timed comparison below can poll
        // until the second one arrives.
        const auto informationBoxes = [this] {
            QStringList boxes;
            for (const FakePrompts::Record& record : mp_prompts->m_records) {
                if (record.m_kind == FakePrompts::Kind::Information)
                    boxes << record.m_title + "|" + record.m_text;
            }
            return boxes;
        };
        // The file is read off the window's thread: the outcome comes later.
        if (!outcome.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(informationBoxes().size(), 2, 10000);
        const QStringList boxes = informationBoxes();
        // The explanation comes even when no file is then chosen; an outcome follows only for a
        // chosen file.
        QCOMPARE(boxes.size(), outcome.isEmpty() ? 1 : 2);
        QVERIFY(boxes.first().startsWith(title + "|To import your user list"));
        if (!outcome.isEmpty())
            QCOMPARE(boxes.last(), title + "|" + outcome);
        const Item user = d.GetType("user")->HasItem(Value("carol"));
        // The store must agree with the message: carol is in the list after a success and not
        // after a truncated or cancelled import.
        QCOMPARE(user.IsConnected("in_user_list"), outcome == "Import successful.");
        // The lookup gives a null item when the user is unknown. The entry is removed so that the
        // next row does not find carol already listed.
        if (user.IsNotNull())
            user.GetItems("in_user_list").Remove();
    }

    void aRescanReportsWhatItAddedAndRemoved()
    {
        // Emitting the signal directly gives known counts, 3 and 0, with no real rescan. The zero
        // must still get its own line in the report.
        emit sharedFoldersManager->SharedFilesRescanned(3, 0);
        const QList<SharedFilesRescannedDialog*> reports = m_harness.Window().findChildren<SharedFilesRescannedDialog*>();
        // The report is looked up among the window's children, and one signal must open exactly
        // one.
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first()->windowTitle(), QString("Shared Files Rescanned"));
        QVERIFY(reports.first()->isVisible());
        QCOMPARE(reports.first()->findChild<QPlainTextEdit*>()->toPlainText(),
                 QString("3 files added.\n0 files removed."));
        reports.first()->close();
    }
};

QTEST_MAIN(TestMainWindowActions)
#include "tst_mainwindowactions.moc"
