/*
 * Runs one real main window and the global gp_server against a scripted FakeServer, and compares
 * what the user would see. The harness is started once in initTestCase and serves all the tests;
 * init only logs out and clears the recorders, so other state, such as the settings, carries over.
 * Boxes are recorded by FakePrompts, icons and balloons by FakeTrayIcon, and what the client sends
 * by the fake server. Answers arrive through the event loop, so a test sends or connects first,
 * waits for the effect, and then compares.
 */
#include "app/MainWindow.h"
#include "ui_MainWindow.h"
#include "server/Server.h"
#include "server/AwayManager.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/FakeClock.h"
#include "support/FakeTrayIcon.h"
#include "support/MainWindowHarness.h"
#include "support/ServerTestAccess.h"
#include "support/TimerTicks.h"
#include "support/Wire.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/EventToolBar.h"
#include "views/rooms/ChatForm.h"
#include "views/rooms/ChatsForm.h"
#include "views/users/AdminMessageDialog.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBrowser>
#include <QTextEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Starts with a space because it is appended straight after the full stop of each login failure
// text.
const char* const kAdvice = " Please change your login settings in the Options tab and try reconnecting.";

// The text the tool bar shows for the action on that page.
QString ActionText(const QWidget* ip_page, const char* i_id)
{
    // The page is looked up by its address as a QObject, so the cast has to come before the
    // pointer is wrapped in a Value.
    const Item page = d.GetType("toolbar_action_widget")->HasItem(Value(static_cast<const QObject*>(ip_page)));
    const Item id = d.GetType("toolbar_action_id")->HasItem(Value(i_id));
    // An unknown page or action gives a null string, which makes the caller's comparison fail with
    // both texts shown.
    if (page.IsNull() || id.IsNull())
        return QString();
    return d.GetItem(page, id, "widget_action_text")["toolbar_action_text"].AsString();
}

} // namespace

// The whole main window against a scripted server: what the window shows for
// each state of the connection, the boxes of failed logins and of server
// messages, the tray and the private chats.
class TestMainWindowStatus : public QObject {
    Q_OBJECT

    // Outlives the window, which holds it.
    FakeTrayIcon m_tray;
    // Declared after the tray because members are destroyed in reverse order: the harness and its
    // window go first.
    MainWindowHarness m_harness;
    // Bound to a member of m_harness, so it has to be declared after it.
    FakeServer& m_fake = m_harness.m_fake;
    // Borrowed from the harness, like mp_window below. Both are null until initTestCase has
    // started it, and neither is deleted here.
    FakePrompts* mp_prompts = nullptr;
    MainWindow* mp_window = nullptr;

    QString ConnectText() const { return ActionText(mp_window->Form().loginOptionsTab, "connect_disconnect"); }

    bool LogIn() { return m_harness.LogIn(); }

    // The last login ends as the test says: by the user's logout, or lost.
    bool EndLogin(bool i_abruptly)
    {
        // The user's logout takes effect within the call, so the result can be checked at once
        // with no waiting.
        if (!i_abruptly) {
            gp_server->Disconnect();
            return !gp_server->IsAbruptlyDisconnected();
        }
        m_fake.CloseAll();
        // A connection closed by the other side is noticed only when events are processed, hence
        // the wait. The second condition makes sure that the server object took it for a loss and
        // not for a logout.
        return QTest::qWaitFor([] { return !gp_server->IsConnected(); }, 5000) &&
               gp_server->IsAbruptlyDisconnected();
    }

private slots:
    void initTestCase()
    {
        // The pointers below are taken only after a successful start, as the window and the
        // prompts come from the harness.
        QVERIFY(m_harness.Start(&m_tray));
        mp_prompts = m_harness.mp_prompts.get();
        mp_window = &m_harness.Window();
    }

    void init()
    {
        // Comes before the clearing, because a logout itself puts the offline icon on the tray and
        // would leave it in the next test's record.
        if (gp_server->IsConnected())
            gp_server->Disconnect();
        mp_prompts->m_records.clear();
        m_tray.m_icons.clear();
        m_tray.m_messages.clear();
        m_fake.ClearFrames();
    }

    void theUserNameShowsInTheTitleAndOnTheLoginPage()
    {
        Settings::Set("username", "bob");
        // No events are processed between the change and the check, so the window has to follow
        // the setting directly.
        QCOMPARE(mp_window->windowTitle(), QString("LarkspurQt build 2013.11.6 [bob]"));
        QCOMPARE(mp_window->Form().usernameEdit->text(), QString("bob"));
        // The second change shows that the old name is replaced in the title. It also leaves
        // "alice" as the name for the tests that follow.
        Settings::Set("username", "alice");
        QCOMPARE(mp_window->windowTitle(), QString("LarkspurQt build 2013.11.6 [alice]"));
    }

    void theConnectActionAndTheIconFollowTheConnection()
    {
        gp_server->Connect();
        // Connect returns before the connection is made, so the state in between can be read here
        // without a race.
        QCOMPARE(ConnectText(), QString("Connecting..."));
        QVERIFY(QTest::qWaitFor([] { return gp_server->IsConnected(); }, 5000));
        QCOMPARE(ConnectText(), QString("Disconnect"));
        // The newest icon is the one on show. With an empty list the index is -1 and value returns
        // an empty string, so the comparison fails where last() would assert.
        QCOMPARE(m_tray.m_icons.value(m_tray.m_icons.size() - 1), QString(":/icons/online_icon"));
        // Waits for one frame with code 92 to reach the fake server, so that the logout below does
        // not overtake it.
        QVERIFY(m_fake.WaitForFrames(92, 1));

        gp_server->Disconnect();
        QCOMPARE(ConnectText(), QString("Connect"));
        QCOMPARE(m_tray.m_icons.value(m_tray.m_icons.size() - 1), QString(":/icons/offline_icon"));
        // Neither a login that succeeds nor a logout by the user opens a box.
        QVERIFY(mp_prompts->m_records.isEmpty());
    }

    void theIconAfterALoginShowsTheAwayStateWhenAsked_data()
    {
        QTest::addColumn<bool>("away");
        QTest::addColumn<QString>("showAway");
        QTest::addColumn<QString>("icon");
        // The away icon needs both the away state and the setting; if either is missing, the
        // online icon is shown.
        QTest::newRow("available") << false << "yes" << ":/icons/online_icon";
        QTest::newRow("away, shown") << true << "yes" << ":/icons/away_icon";
        QTest::newRow("away, not shown") << true << "no" << ":/icons/online_icon";
    }

    void theIconAfterALoginShowsTheAwayStateWhenAsked()
    {
        QFETCH(bool, away);
        QFETCH(QString, showAway);
        QFETCH(QString, icon);
        Settings::Set("show_away_status_in_application_icon", showAway);
        // Set before the login, so that the icon compared is the one the login itself chooses.
        AwayManager::Obj()->SetAway(away);
        QVERIFY(LogIn());
        QCOMPARE(m_tray.m_icons.value(m_tray.m_icons.size() - 1), icon);
        // The AwayManager is shared by all the tests, so the state is taken back for the next row.
        AwayManager::Obj()->SetAway(false);
    }

    void aFailedLoginShowsItsBox_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("abruptly");
        // Each entry is one expected box, written as its title, a bar and its text. An empty list
        // means that no box may open.
        QTest::addColumn<QStringList>("boxes");
        const QString wrongPassword = "Login Failure: Wrong Password|Login failed. The password you supplied does "
                                      "not match your username." +
                                      QString(kAdvice);
        const QString badName = "Login Failure: Username is Invalid|Login failed. The username you supplied is "
                                "invalid." +
                                QString(kAdvice);
        // Both known reasons open their box after a logout and after a lost connection alike,
        // since trying again with the same login data cannot help.
        QTest::newRow("wrong password") << "INVALIDPASS" << false << QStringList(wrongPassword);
        QTest::newRow("wrong password, reconnecting") << "INVALIDPASS" << true << QStringList(wrongPassword);
        QTest::newRow("bad name") << "INVALIDUSERNAME" << false << QStringList(badName);
        QTest::newRow("bad name, reconnecting") << "INVALIDUSERNAME" << true << QStringList(badName);
        // The reason is compared with case: "invalidpass" is not the known "INVALIDPASS", so it
        // gets the general title and is quoted as received.
        QTest::newRow("other reason") << "invalidpass" << false
                                      << QStringList("Login Failure|Login failed. Reported failure reason: "
                                                     "invalidpass." +
                                                     QString(kAdvice));
        // After a lost connection an unknown reason opens no box, while the same reason after a
        // logout does, as in the row above.
        QTest::newRow("other reason, reconnecting") << "invalidpass" << true << QStringList();
        // An empty reason still opens the box, with nothing between the colon's space and the full
        // stop.
        QTest::newRow("empty reason") << "" << false
                                      << QStringList("Login Failure|Login failed. Reported failure reason: ." +
                                                     QString(kAdvice));
        QTest::newRow("markup") << "<b>SERVERFULL</b>" << false
                                << QStringList("Login Failure|Login failed. Reported failure reason: "
                                               "<b>SERVERFULL</b>." +
                                               QString(kAdvice));
    }

    // Driven through the server: a login that ended by the user's logout, or
    // one that was lost, then a refused login.
    void aFailedLoginShowsItsBox()
    {
        QFETCH(QString, reason);
        QFETCH(bool, abruptly);
        QFETCH(QStringList, boxes);
        QVERIFY(LogIn());
        QVERIFY(EndLogin(abruptly));
        // Drops whatever the first login and its end recorded, so that only boxes of the refused
        // login are compared.
        mp_prompts->m_records.clear();
        // The spy has to exist before Connect, or a failure reported early would be missed.
        QSignalSpy failures(gp_server, &Server::ConnectionFailed);
        m_fake.RefuseLogins(reason);
        gp_server->Connect();
        QVERIFY(failures.wait(5000));
        QCOMPARE(failures.first().first().toString(), reason);
        // Delivers what is already posted, so that a box opened by a queued call is in the record
        // before the comparison.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(PromptTexts(*mp_prompts), boxes);
        QCOMPARE(ConnectText(), QString("Connect"));
    }

    // The box of a refused reconnect stays open for minutes: the attempt's
    // deadline and the reconnect ticks pass, then the user logs in again
    // before closing it. The refused password is not sent again meanwhile,
    // the attempt reports one failure, and its box leaves the newer login be.
    void aRefusedLoginStaysRefusedWhileItsBoxIsOpen()
    {
        QVERIFY(LogIn());
        QVERIFY(EndLogin(true));
        // Moves the time by hand from now on, so that minutes can pass without waiting.
        FakeClock clock(QDateTime::currentDateTime());
        m_fake.RefuseLogins("INVALIDPASS");
        // Removes the frames of the first login, so that the count at the end starts with the
        // refused attempt.
        m_fake.ClearFrames();
        QSignalSpy failures(gp_server, &Server::ConnectionFailed);
        int opened = 0;
        int stateWhileOpen = -1;
        QString textWhileOpen;
        bool loggedInWhileOpen = false;
        // Runs on an early return from a failed check too. The hook refers to local variables of
        // this test, so it must be gone before they are, and the fake server has to accept logins
        // again.
        const auto restore = qScopeGuard([this] {
            mp_prompts->m_whileInformationOpen = nullptr;
            m_fake.AcceptLogins();
        });
        mp_prompts->m_whileInformationOpen = [&] {
            // Only the first box plays the script. A further one is just counted, so it fails the
            // check on opened instead of starting the script again.
            if (++opened > 1)
                return;
            // Ten steps of 30 seconds are five minutes on the fake clock, with the half-minute
            // timer fired after each step.
            for (int tick = 0; tick < 10; ++tick) {
                clock.AdvanceSecs(30);
                FireTimer(TimerManager::Obj()->everyHalfMinute);
            }
            // Stored here and compared after the wait, because a failed QCOMPARE inside the lambda
            // would return only from the lambda and let the test run on.
            stateWhileOpen = ServerTestAccess::State(*gp_server);
            textWhileOpen = ConnectText();
            m_fake.AcceptLogins();
            gp_server->Connect();
            // Waits inside the open box, so the new login is complete before the box of the old
            // attempt closes.
            loggedInWhileOpen = QTest::qWaitFor([] { return gp_server->IsConnected(); }, 5000);
        };
        gp_server->Connect();
        // The whole script runs within the event processing, so when this wait returns the box has
        // been closed again and the stored values are set.
        QVERIFY(QTest::qWaitFor([&opened] { return opened > 0; }, 5000));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(stateWhileOpen, int(Server::StateDisconnected));
        QCOMPARE(textWhileOpen, QString("Connect"));
        QVERIFY(loggedInWhileOpen);
        // Checked again after the box has closed, since what follows the box in the refused
        // attempt could still have ended the newer login.
        QVERIFY(gp_server->IsConnected());
        QCOMPARE(ConnectText(), QString("Disconnect"));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(opened, 1);
        // One frame with code 1 for the refused attempt and one for the login made while the box
        // was open. A repeated try during the ticks would make it three.
        QCOMPARE(m_fake.FramesWithCode(1).size(), 2);
    }

    void serverMessagesShowTheirBoxes()
    {
        QVERIFY(LogIn());
        // Sessions are numbered from 0 and each connection adds one, so the newest is the count
        // minus one.
        const int session = m_fake.SessionCount() - 1;
        m_fake.Send(session, 142, Wire().Str("newsecret"));
        // The second message is sent only after the first box is recorded, which fixes the order
        // of the two for the comparison below.
        QVERIFY(QTest::qWaitFor([this] { return mp_prompts->m_records.size() == 1; }, 5000));
        m_fake.Send(session, 41, QByteArray());
        QVERIFY(QTest::qWaitFor([this] { return mp_prompts->m_records.size() == 2; }, 5000));
        QCOMPARE(PromptTexts(*mp_prompts), QStringList({"Password Changed|Your password was successfully changed.",
                                                  "Logged In Elsewhere|Your Larkspur account was used to log "
                                                  "in elsewhere."}));
        QCOMPARE(mp_prompts->m_records.at(1).m_kind, FakePrompts::Kind::Dialog);
    }

    void aPrivateMessageReachesTheUsersChat()
    {
        QVERIFY(LogIn());
        m_fake.Send(m_fake.SessionCount() - 1, 22, Wire().U32(7).U32(1700000000).Str("bob").Str("hi <b>there</b>").U8(1));
        // Looks the chat up afresh on each call, so the wait also covers a view that is filled
        // later. In the plain text the tags appear only if they were inserted as text; read as
        // markup they would leave "hi there".
        const auto shown = [] { return chatsForm->GetChatForm("bob")->findChild<QTextBrowser*>("chatView")->toPlainText(); };
        QVERIFY(QTest::qWaitFor([&shown] { return shown().contains("hi <b>there</b>"); }, 5000));
        // Only the end is compared, as a time may stand before the name.
        QVERIFY2(shown().endsWith("[bob] hi <b>there</b>"), qPrintable(shown()));
    }

    // Every administrator message opens its own window, above the others and
    // without blocking; markup in it is shown as typed. The arrival time is
    // written in English under any locale.
    void eachAdminMessageOpensItsOwnWindow()
    {
        // The locale is copied when the guard is created, before the next line changes the default
        // for the whole process.
        const auto restore = qScopeGuard([before = QLocale()] { QLocale::setDefault(before); });
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(LogIn());
        m_fake.Send(m_fake.SessionCount() - 1, 66, Wire().Str("<b>maintenance</b> at noon"));
        m_fake.Send(m_fake.SessionCount() - 1, 66, Wire().Str("back"));
        // Both dialogs have to exist at the same time: if the first one blocked or were reused,
        // the count would not reach two.
        QVERIFY(QTest::qWaitFor([this] { return mp_window->findChildren<AdminMessageDialog*>().size() == 2; }, 5000));
        const QList<AdminMessageDialog*> dialogs = mp_window->findChildren<AdminMessageDialog*>();
        QStringList texts;
        for (AdminMessageDialog* dialog : dialogs) {
            QVERIFY(dialog->isVisible() && !dialog->isModal());
            QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
            texts << dialog->findChild<QTextEdit*>("textEdit")->toPlainText();
            auto* time = dialog->findChild<QLineEdit*>("timeEdit");
            QVERIFY(time->isReadOnly());
            // Accepts, for example, "Nov 6 3:05:09 pm": a month of three letters, day and hour
            // without a required leading zero, two digits for minutes and seconds, and am or pm in
            // lower case.
            const QRegularExpression form(R"(^[A-Z][a-z]{2} \d{1,2} \d{1,2}:\d{2}:\d{2} (am|pm)$)");
            QVERIFY2(form.match(time->text()).hasMatch(), qPrintable(time->text()));
        }
        // Sorted so that the comparison does not depend on the order in which the children are
        // found. The text starting with "<" comes before "back".
        texts.sort();
        QCOMPARE(texts, (QStringList{"<b>maintenance</b> at noon", "back"}));
        // The dialogs are children of the window, which lives on, so they would otherwise stay
        // open on top during the tests that follow.
        qDeleteAll(dialogs);
    }

    void theApplicationIconReachesTheTrayOnlyWhenThereIsOne()
    {
        mp_window->SetApplicationIcon(":/icons/away_icon");
        mp_window->PopupAlert("alert");
        // From here the recorder claims that there is no tray, so neither the icon nor the alert
        // that follow may appear in its lists.
        m_tray.m_available = false;
        mp_window->SetApplicationIcon(":/icons/online_icon");
        mp_window->PopupAlert("dropped");
        m_tray.m_available = true;
        // Holds the first icon only; the one set while the tray was away is not delivered later
        // either.
        QCOMPARE(m_tray.m_icons, QStringList(":/icons/away_icon"));
        QCOMPARE(m_tray.m_messages, QStringList("|alert|10000"));
        // Equal cache keys mean that the application and the window share one icon, not two loaded
        // from the same path.
        QCOMPARE(QApplication::windowIcon().cacheKey(), mp_window->windowIcon().cacheKey());
    }

    // A private message while the window is inactive starts the icon alert,
    // which sets the chat icon and the normal icon in turn every second until
    // the user comes back. Each path must give the same icon every time: a
    // new QIcon per tick loads its image again, and what the desktop renders
    // from it piles up in the toolkit's pixmap cache under new keys.
    void theIconAlertShowsTheSameIconForAPathTickAfterTick()
    {
        QVERIFY(LogIn());
        QWidget elsewhere;
        elsewhere.show();
        // Another window has to be active, because the alert starts only while the main window is
        // not.
        QApplication::setActiveWindow(&elsewhere);
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QVERIFY(!mp_window->isActiveWindow());
        m_fake.Send(m_fake.SessionCount() - 1, 22, Wire().U32(8).U32(1700000000).Str("carol").Str("ping").U8(1));
        // The timer is fired by hand below, so 400 ticks do not take 400 seconds.
        QTimer& alert = eventToolBar->IconAlertTimer();
        QVERIFY(QTest::qWaitFor([&alert] { return alert.isActive(); }, 5000));
        // Forgets the icons set so far, so that after tick number n, counted from 0, the list
        // holds exactly n + 1 entries.
        m_tray.m_icons.clear();

        // Gathers the distinct cache keys seen for each path. A set that stays at one entry proves
        // that the same icon was used again.
        QMap<QString, QSet<qint64>> keysOfPath;
        const int kTicks = 400;
        for (int tick = 0; tick < kTicks; ++tick) {
            FireTimer(&alert);
            QCOMPARE(m_tray.m_icons.size(), tick + 1);
            const qint64 key = QApplication::windowIcon().cacheKey();
            QCOMPARE(mp_window->windowIcon().cacheKey(), key);
            keysOfPath[m_tray.m_icons.last()] << key;
        }
        // The two icons take turns, so 400 ticks give the chat icon 200 times.
        QCOMPARE(m_tray.m_icons.count(":/icons/chat_icon"), kTicks / 2);
        // A QMap returns its keys sorted, so the chat icon comes first whichever icon was set
        // first.
        QCOMPARE(keysOfPath.keys(), (QStringList{":/icons/chat_icon", ":/icons/online_icon"}));
        // An icon built anew on each tick would bring a new key each time, up to 200 for a path.
        for (auto keys = keysOfPath.cbegin(); keys != keysOfPath.cend(); ++keys)
            QVERIFY2(keys->size() == 1, qPrintable(QString("%1 icons for %2").arg(keys->size()).arg(keys.key())));

        // Coming back ends the alert with the normal icon.
        QApplication::setActiveWindow(mp_window);
        QVERIFY(QTest::qWaitForWindowActive(mp_window));
        QVERIFY(!alert.isActive());
        QCOMPARE(m_tray.m_icons.last(), QString(":/icons/online_icon"));
    }

    // The desktop's tray, which the window above replaces by a recorder, keeps
    // the one icon of each path too.
    void theDesktopTrayShowsTheSameIconForAPath()
    {
        SystemTrayIcon tray;
        // Finds the toolkit's tray icon among the children, since the icon really set can be read
        // only from there.
        const auto* shown = tray.findChild<QSystemTrayIcon*>();
        QMap<QString, QSet<qint64>> keysOfPath;
        for (int tick = 0; tick < 100; ++tick) {
            // Even ticks set the online icon and odd ones the chat icon, so each path is set 50
            // times with the other in between.
            const QString path = tick % 2 ? ":/icons/chat_icon" : ":/icons/online_icon";
            tray.SetIcon(path);
            keysOfPath[path] << shown->icon().cacheKey();
        }
        QCOMPARE(keysOfPath.value(":/icons/chat_icon").size(), 1);
        QCOMPARE(keysOfPath.value(":/icons/online_icon").size(), 1);
    }

    void balloonsShowOtherUsersTextAsTyped_data()
    {
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "[bob] hi" << "[bob] hi";
        // Angle brackets become entities, so a desktop that renders markup in balloons shows the
        // tags instead of applying them.
        QTest::newRow("markup") << "[<b>bob</b>] <a href=x>hi</a>" << "[&lt;b&gt;bob&lt;/b&gt;] &lt;a href=x&gt;hi&lt;/a&gt;";
        // An ampersand is escaped even where it already begins an entity: "&amp;" becomes
        // "&amp;amp;", which renders as the "&amp;" that was typed.
        QTest::newRow("entity as typed") << "fish &amp; chips & co" << "fish &amp;amp; chips &amp; co";
    }

    // Through the event bar, as every balloon of the views goes.
    void balloonsShowOtherUsersTextAsTyped()
    {
        QFETCH(QString, popup);
        QFETCH(QString, shown);
        // Stands in for the page of a view, which the event bar needs for an event.
        QWidget page;
        eventToolBar->AddEvent("bob", ":/icons/chat_icon", &page, popup, QString(), false);
        QCOMPARE(m_tray.m_messages, QStringList("|" + shown + "|10000"));
    }

    void onlyASingleClickOnTheTrayRestoresTheWindow_data()
    {
        // The reason travels as an int and is cast back to the enum in the test.
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("restored");
        QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << true;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << false;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
        QTest::newRow("context") << int(QSystemTrayIcon::Context) << false;
    }

    void onlyASingleClickOnTheTrayRestoresTheWindow()
    {
        QFETCH(int, reason);
        QFETCH(bool, restored);
        // Each row starts minimized, so a window that is not minimized afterwards can only come
        // from the activation.
        mp_window->showMinimized();
        QVERIFY(mp_window->isMinimized());
        mp_window->OnTrayIconActivated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(!mp_window->isMinimized(), restored);
        // The window is shared, so it is brought back for the rows that leave it minimized.
        mp_window->showNormal();
    }

    void theWindowIsTheApplicationsHost()
    {
        // The cast gives both sides the same pointer type and adjusts the address to the base
        // class.
        QCOMPARE(ApplicationHost::Obj(), static_cast<ApplicationHost*>(mp_window));
        QVERIFY(mp_window->IsInitialized());
        // Holds because init has ended the login of the test before.
        QVERIFY(!mp_window->IsLoggedIn());
        QVERIFY(LogIn());
        QVERIFY(mp_window->IsLoggedIn());
    }
};

QTEST_MAIN(TestMainWindowStatus)
#include "tst_mainwindowstatus.moc"
