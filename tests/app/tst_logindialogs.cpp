// The login and password dialogs against a real Server talking to the fake
// server: what is stored, what goes on the wire, and when the dialog closes.
#include "support/FakePrompts.h"
#include "support/ServerHarness.h"
#include "support/Wire.h"

#include "app/ChangePasswordDialog.h"
#include "app/LoginAsDialog.h"
#include "app/MainWindow.h"
#include "store/Settings.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// The result a dialog that is still open keeps.
const int kStillOpen = -1;

// The dialog must have a line edit of this name, as the pointer is not checked. The text replaces
// what the dialog filled in from the stored login.
void Fill(QDialog& io_dialog, const char* ip_edit, const QString& i_text)
{
    io_dialog.findChild<QLineEdit*>(ip_edit)->setText(i_text);
}

// Presses the button and returns the dialog's result, or kStillOpen.
int Press(QDialog& io_dialog, const char* ip_button)
{
    // A fresh QDialog has the result 0, the same as Rejected, so the marker must be set before the
    // click for an open dialog to be told from a cancelled one.
    io_dialog.setResult(kStillOpen);
    io_dialog.findChild<QPushButton*>(ip_button)->click();
    return io_dialog.result();
}

// Starts a login that the fake server leaves unanswered.
bool StartLoginUnderWay(ServerHarness& io_harness)
{
    // The server must be told to ignore logins before Connect(), or it could answer first. The
    // wait for one frame of code 1, the login, ensures that the attempt has reached the server
    // when the test goes on.
    io_harness.m_fake.IgnoreLogins();
    io_harness.server().Connect();
    return io_harness.m_fake.WaitForFrames(1, 1);
}

} // namespace

class TestLoginDialogs : public QObject {
    Q_OBJECT

private slots:
    // The flag is global and outlives a row, so it is put back before each one.
    void init() { g_showIsOver = false; }

    void titleAndStoredLogin_data();
    void titleAndStoredLogin();
    void login_data();
    void login();
    void changePassword_data();
    void changePassword();
};

void TestLoginDialogs::titleAndStoredLogin_data()
{
    QTest::addColumn<bool>("firstStart");
    QTest::addColumn<QString>("title");
    QTest::newRow("first start") << true << "Set Username/Password";
    QTest::newRow("tool bar") << false << "Login As...";
}

void TestLoginDialogs::titleAndStoredLogin()
{
    QFETCH(bool, firstStart);
    QFETCH(QString, title);
    ServerHarness harness;
    QVERIFY(harness.Start("alice", "secret"));
    // The argument changes the title only; the stored name and password are expected in the boxes
    // in both cases.
    LoginAsDialog dialog(firstStart);
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(dialog.findChild<QLineEdit*>("usernameEdit")->text(), QString("alice"));
    QLineEdit* password = dialog.findChild<QLineEdit*>("passwordEdit");
    QCOMPARE(password->text(), QString("secret"));
    // text() returns the real characters whatever the echo mode, so the comparison above says
    // nothing about whether they are hidden.
    QCOMPARE(password->echoMode(), QLineEdit::Password);
}

void TestLoginDialogs::login_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("loginUnderWay");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("storedPassword");
    // The logins the fake server received, as "name/password".
    QTest::addColumn<QStringList>("logins");

    // Blanks and a tab count as no name: the dialog stays open, the stored login stays
    // alice/secret and nothing is sent.
    QTest::newRow("blank name") << "  \t " << "pw" << false << "loginButton" << kStillOpen << "alice"
                                << "secret" << QStringList();
    QTest::newRow("blank password") << "bob" << "   " << false << "loginButton" << kStillOpen << "alice"
                                    << "secret" << QStringList();
    // Both texts are trimmed before they are stored and sent, so " pw  " reaches the server as
    // "pw".
    QTest::newRow("blanks around") << "  bob " << " pw  " << false << "loginButton" << int(QDialog::Accepted)
                                   << "bob" << "pw" << QStringList{"bob/pw"};
    // The running attempt goes on with alice/secret. The new login is stored, but it starts no
    // second connection, so bob/pw must not appear on the wire.
    QTest::newRow("login under way") << "bob" << "pw" << true << "loginButton" << int(QDialog::Accepted) << "bob"
                                     << "pw" << QStringList{"alice/secret"};
    QTest::newRow("cancel") << "bob" << "pw" << false << "cancelButton" << int(QDialog::Rejected) << "alice"
                            << "secret" << QStringList();
    // Cancelling the dialog does not touch the attempt under way: its one login is still the only
    // one received.
    QTest::newRow("cancel while logging in") << "bob" << "pw" << true << "cancelButton" << int(QDialog::Rejected)
                                             << "alice" << "secret" << QStringList{"alice/secret"};
}

void TestLoginDialogs::login()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, loginUnderWay);
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(QString, storedName);
    QFETCH(QString, storedPassword);
    QFETCH(QStringList, logins);

    ServerHarness harness;
    QVERIFY(harness.Start("alice", "secret"));
    if (loginUnderWay)
        QVERIFY(StartLoginUnderWay(harness));
    LoginAsDialog dialog(false);
    Fill(dialog, "usernameEdit", name);
    Fill(dialog, "passwordEdit", password);
    QCOMPARE(Press(dialog, button.toLatin1().constData()), result);
    QCOMPARE(Settings::Get("username"), storedName);
    QCOMPARE(Settings::Get("password"), storedPassword);

    // Only rows that expect a login wait for it; with an empty list this wait would run into its
    // timeout and fail the row.
    if (!logins.isEmpty())
        QVERIFY(harness.m_fake.WaitForFrames(1, 1));
    // Time for a second connection, had one been started.
    QTest::qWait(200);
    // Each expected login has a connection of its own, so the length of the list is also the
    // number of sessions.
    QCOMPARE(harness.m_fake.SessionCount(), logins.size());
    QStringList received;
    for (const FakeServer::Frame& frame : harness.m_fake.FramesWithCode(1)) {
        WireReader reader(frame.m_fields);
        // The reader hands out the fields in sequence, name first. Reading the name in its own
        // statement fixes that order, which two Str() calls within one expression would leave
        // open.
        const QString user = reader.Str();
        received << user + "/" + reader.Str();
    }
    QCOMPARE(received, logins);
}

void TestLoginDialogs::changePassword_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("loginUnderWay");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    // The new password sent, or empty when none is.
    QTest::addColumn<QString>("sent");
    QTest::addColumn<bool>("toldNothingSent");

    QTest::newRow("logged in, blanks around") << true << false << "  n3w " << "okButton" << int(QDialog::Accepted)
                                              << "n3w" << false;
    // A blank password is refused without a box: the dialog just stays open and nothing is sent.
    QTest::newRow("logged in, blank") << true << false << "   " << "okButton" << kStillOpen << "" << false;
    QTest::newRow("logged in, cancel") << true << false << "n3w" << "cancelButton" << int(QDialog::Rejected) << ""
                                       << false;
    QTest::newRow("disconnected") << false << false << "n3w" << "okButton" << kStillOpen << "" << true;
    // A connection whose login is unanswered is treated like none at all: the user is told, and
    // the dialog stays open with the text still to be used.
    QTest::newRow("login under way") << false << true << "n3w" << "okButton" << kStillOpen << "" << true;
}

void TestLoginDialogs::changePassword()
{
    QFETCH(bool, loggedIn);
    QFETCH(bool, loginUnderWay);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(QString, sent);
    QFETCH(bool, toldNothingSent);

    FakePrompts prompts;
    ServerHarness harness;
    QVERIFY(harness.Start("alice", "secret"));
    // No row sets both flags, since LogIn() needs an answer from the server and
    // StartLoginUnderWay() makes it give none.
    if (loggedIn)
        QVERIFY(harness.LogIn());
    if (loginUnderWay)
        QVERIFY(StartLoginUnderWay(harness));
    ChangePasswordDialog dialog;
    Fill(dialog, "passwordEdit", text);
    QCOMPARE(Press(dialog, button.toLatin1().constData()), result);

    // The new password travels as the first string of a frame with code 142. Rows that send
    // nothing skip the wait and rely on the pause below to let an unwanted frame show up.
    if (!sent.isEmpty())
        QVERIFY(harness.m_fake.WaitForFrames(142, 1));
    QTest::qWait(100);
    QStringList frames;
    for (const FakeServer::Frame& frame : harness.m_fake.FramesWithCode(142))
        frames << WireReader(frame.m_fields).Str();
    // Comparing whole lists also catches a password that is sent twice.
    QCOMPARE(frames, sent.isEmpty() ? QStringList() : QStringList{sent});
    // Only the server's confirmation changes the stored password.
    QCOMPARE(Settings::Get("password"), QString("secret"));
    // Records of every kind are counted, so a row that expects no message fails on any prompt, not
    // just on an information box.
    QCOMPARE(prompts.m_records.size(), toldNothingSent ? 1 : 0);
    if (toldNothingSent) {
        QCOMPARE(prompts.m_records[0].m_kind, FakePrompts::Kind::Information);
        QVERIFY(prompts.m_records[0].m_text.contains("not sent"));
    }
}

QTEST_MAIN(TestLoginDialogs)
#include "tst_logindialogs.moc"
