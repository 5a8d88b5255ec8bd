/*
 * Starts a MainWindow in an empty temporary home for each data row and checks the titles of the
 * dialogs shown, the stored name and the number of connections. The row's answers are scripted
 * into FakePrompts and the fake server's address goes into the environment, both before the window
 * is built, because Init() asks the questions and may connect straight away. The window lives in
 * an inner block, so it is gone before the global store is reset for the next row.
 */
#include "app/MainWindow.h"
#include "server/Server.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "support/FakePrompts.h"
#include "support/FakeServer.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The first start in an empty profile: the questions come in their order, the
// answers are kept, and the server is contacted once, and only when a name
// was given.
class TestFirstRun : public QObject {
    Q_OBJECT

    // Types the name and password into the login dialog and presses Login;
    // every other dialog is cancelled.
    static int TypeLogin(QDialog& io_dialog, const QString& i_name, const QString& i_password)
    {
        auto* name = io_dialog.findChild<QLineEdit*>("usernameEdit");
        auto* password = io_dialog.findChild<QLineEdit*>("passwordEdit");
        auto* login = io_dialog.findChild<QPushButton*>("loginButton");
        // A missing control counts as a cancelled dialog, so the row fails in a comparison and not
        // on a null pointer.
        if (!name || !password || !login)
            return QDialog::Rejected;
        name->setText(i_name);
        password->setText(i_password);
        login->click();
        return io_dialog.result();
    }

    static QStringList Titles(const FakePrompts& i_prompts)
    {
        QStringList titles;
        for (const FakePrompts::Record& record : i_prompts.m_records)
            titles << record.m_title;
        return titles;
    }

private slots:
    void firstRun_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("share");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("connections");

        const QStringList withFolder{"Set Username/Password", "Share a folder?", "Add Shared Folder", "In the future"};
        const QStringList withoutFolder{"Set Username/Password", "Share a folder?", "In the future"};
        QTest::newRow("name given, share") << "  carol " << true << withFolder << 1;
        QTest::newRow("name given, no share") << "carol" << false << withoutFolder << 1;
        // The null name, as distinct from an empty one, makes the script cancel the login. The
        // folder questions still come, but no connection is made.
        QTest::newRow("login cancelled") << QString() << true << withFolder << 0;
    }

    void firstRun()
    {
        QFETCH(QString, name);
        QFETCH(bool, share);
        QFETCH(QStringList, titles);
        QFETCH(int, connections);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        FakeServer server;
        QVERIFY(server.Listen());
        server.AcceptLogins();
        qputenv("LARKSPUR_SERVER_HOST", server.HostAndPort().toUtf8());

        FakePrompts prompts;
        prompts.m_answers = {share ? QMessageBox::Yes : QMessageBox::No};
        prompts.m_dialogScript = [&name](QDialog& io_dialog) {
            // Both returns of the lambda must have the same type for it to be deduced, so the
            // enumerator is cast to int.
            if (name.isNull() || io_dialog.windowTitle() != "Set Username/Password")
                return int(QDialog::Rejected);
            return TypeLogin(io_dialog, name, "pw");
        };
        {
            MainWindow window;
            window.Init();
            QCOMPARE(Titles(prompts), titles);
            // "  carol " must be stored as "carol". For the cancelled login a null and an empty
            // string compare equal, so either passes.
            QCOMPARE(Settings::Get("username"), name.trimmed());
            if (connections > 0) {
                QVERIFY(server.WaitForSessions(connections));
                QTRY_VERIFY(gp_server->IsConnected());
                QCOMPARE(window.windowTitle(), QString("LarkspurQt build 2013.11.6 [carol]"));
            }
            // Leaves time for a surplus connection to arrive; without the wait the count would
            // only show that enough had come, not that no more did.
            QTest::qWait(100);
            QCOMPARE(server.SessionCount(), connections);
        }
        d.Reset();
        g_showIsOver = false;
        qunsetenv("LARKSPUR_SERVER_HOST");
    }
};

QTEST_MAIN(TestFirstRun)
#include "tst_firstrun.moc"
