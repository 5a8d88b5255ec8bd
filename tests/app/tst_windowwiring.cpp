// The main window's wiring around the tool bar, checked the way a user and
// the server meet it: the messages after a login in their order on the wire,
// the tool bar's texts after a clean-up, the supporter button after the
// privilege answer, the away icon option, and the log during a login.
#include "app/MainWindow.h"
#include "server/Server.h"
#include "store/Log.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/FakeTrayIcon.h"
#include "support/MainWindowHarness.h"
#include "support/TimerTicks.h"
#include "support/Wire.h"
#include "ui_MainWindow.h"
#include "ui_services/ActionSetToolBar.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidgetAction>
#include <QtTest>

namespace {

void Mark(const Item& i_item, const char* ip_flag)
{
    i_item.Connect(d.GetType(ip_flag)->GetGlobalNullItem());
}

Item UserItem(const char* ip_name)
{
    return d.GetType("user")->GetItem(Value(ip_name));
}

QWidget* WidgetOf(QAction* ip_action)
{
    auto* widgetAction = qobject_cast<QWidgetAction*>(ip_action);
    return widgetAction ? widgetAction->defaultWidget() : nullptr;
}

// The texts of the set's actions now on the bar, left to right.
QStringList ShownActionTexts()
{
    QStringList texts;
    for (QAction* action : actionBar->actions()) {
        if (!WidgetOf(action))
            texts << action->text();
    }
    return texts;
}

// The Online/Away button at the bar's left end, the supporter button at its right.
QPushButton* StatusButton()
{
    return qobject_cast<QPushButton*>(WidgetOf(actionBar->actions().first()));
}

QPushButton* SupporterButton()
{
    return qobject_cast<QPushButton*>(WidgetOf(actionBar->actions().last()));
}

} // namespace

class TestWindowWiring : public QObject {
    Q_OBJECT

    // Outlives the window, which holds it.
    FakeTrayIcon m_tray;
    MainWindowHarness m_harness;
    FakeServer& m_fake = m_harness.m_fake;
    MainWindow* mp_window = nullptr;

    Ui_MainWindow& Form() { return mp_window->Form(); }

    // Moves the keyboard focus as a click into the widget would.
    bool FocusOn(QWidget* ip_widget)
    {
        mp_window->activateWindow();
        if (!QTest::qWaitForWindowActive(mp_window))
            return false;
        ip_widget->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        return ip_widget->hasFocus();
    }

    // Every frame sent before this reached the fake server: a status request
    // sent last arrives after them on the same connection.
    QList<quint32> CodesAfterFlush()
    {
        const int before = m_fake.FramesWithCode(7).size();
        gp_server->GetUserStatus("flush");
        if (!m_fake.WaitForFrames(7, before + 1))
            return {};
        return m_fake.Codes();
    }

    bool SetAway(bool i_away)
    {
        if (!FocusOn(Form().usernameEdit))
            return false;
        if ((StatusButton()->text() == "Away") != i_away)
            StatusButton()->click();
        return StatusButton()->text() == (i_away ? "Away" : "Available");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start(&m_tray));
        mp_window = &m_harness.Window();
    }

    void init()
    {
        m_tray.m_icons.clear();
    }

    // With the user away, the server hears, after the login and what the
    // login itself restores, the privilege request (92), the away status
    // (28), the listening ports (2), the tree state (71) and the share
    // counts with the own statistics (35, 36), in this order. Runs first: the
    // auto-join rooms are entered at the first login of a run only.
    void theMessagesAfterALoginGoOutInOrder()
    {
        for (const char* room : {"r1", "r2"})
            Mark(d.GetType("room")->GetItem(Value(room)), "room_autojoin");
        Mark(UserItem("t1"), "is_tracked");
        Mark(UserItem("t2"), "is_tracked");
        Mark(UserItem("t2"), "user_address_request");
        Mark(UserItem("p1"), "user_address_request");
        QVERIFY(SetAway(true));
        m_fake.ClearFrames();

        QVERIFY(m_harness.LogIn());
        QCOMPARE(CodesAfterFlush(), (QList<quint32>{1, 14, 14, 5, 5, 3, 3, 92, 28, 2, 71, 35, 36, 7}));

        // A lost connection and a new login: no auto-join room, the address
        // requests were answered; the rest as before.
        m_fake.ClearFrames();
        m_fake.CloseAll();
        QVERIFY(QTest::qWaitFor([] { return !gp_server->IsConnected(); }, 5000));
        FireTimer(TimerManager::Obj()->everyHalfMinute);
        QVERIFY(QTest::qWaitFor([] { return gp_server->IsConnected(); }, 5000));
        QCOMPARE(CodesAfterFlush(), (QList<quint32>{1, 5, 5, 92, 28, 2, 71, 35, 36, 7}));
        QVERIFY(SetAway(false));
    }

    // The hourly save cleans the store up first; the connect action keeps the
    // text the login gave it.
    void theToolBarTextsSurviveTheHourlyCleanUp()
    {
        if (!gp_server->IsConnected())
            QVERIFY(m_harness.LogIn());
        QVERIFY(FocusOn(Form().usernameEdit));
        const QStringList loggedIn{"Disconnect", "Login As", "Change Listening Port", "Change Password"};
        QCOMPARE(ShownActionTexts(), loggedIn);

        Type* stale = d.NewType("stale_probe", Secondary, false, true);
        for (int n = 0; n < 1500; ++n)
            stale->GetItem(Value(n));
        FireTimer(TimerManager::Obj()->everyHour);
        QCOMPARE(int(stale->ItemCount()), 0);

        // Away to another page and back: the bar is built again from the store.
        QVERIFY(FocusOn(Form().sharedFoldersList));
        QVERIFY(ShownActionTexts() != loggedIn);
        QVERIFY(FocusOn(Form().usernameEdit));
        QCOMPARE(ShownActionTexts(), loggedIn);
    }

    // The server's answer to the privilege request shows on the supporter button.
    void thePrivilegeAnswerShowsOnTheSupporterButton()
    {
        Settings::Set("is_supporter", "no");
        Settings::Set("privileges_time_left", "0");
        // A page change builds the bar, and with it a new supporter button, afresh.
        QVERIFY(FocusOn(Form().usernameEdit));
        QVERIFY(FocusOn(Form().sharedFoldersList));
        QCOMPARE(SupporterButton()->text(), QString("Support Larkspur!"));
        if (!gp_server->IsConnected())
            QVERIFY(m_harness.LogIn());
        QCOMPARE(SupporterButton()->text(), QString("Support Larkspur!"));

        m_fake.Send(m_fake.SessionCount() - 1, 92, Wire().I32(2 * 86400));
        QTRY_COMPARE_WITH_TIMEOUT(SupporterButton()->text(), QString("2 Days Left"), 5000);
    }

    // The option on the UI page changes the icon at once while the user is away.
    void theAwayIconOptionAppliesAtOnce()
    {
        if (!gp_server->IsConnected())
            QVERIFY(m_harness.LogIn());
        QCheckBox* option = Form().showAwayStatusCheckBox;
        if (!option->isChecked())
            option->click();
        QVERIFY(SetAway(true));
        QCOMPARE(m_tray.m_icons.value(m_tray.m_icons.size() - 1), QString(":/icons/away_icon"));

        option->click();
        QCOMPARE(Settings::Get("show_away_status_in_application_icon"), QString("no"));
        QCOMPARE(m_tray.m_icons.value(m_tray.m_icons.size() - 1), QString(":/icons/online_icon"));
        option->click();
        QCOMPARE(m_tray.m_icons.value(m_tray.m_icons.size() - 1), QString(":/icons/away_icon"));
        QVERIFY(SetAway(false));
    }

    // A login with every log on writes its lines, never the password.
    void theLoginKeepsThePasswordOutOfTheLog()
    {
        if (gp_server->IsConnected())
            gp_server->Disconnect();
        const QString password = "pw-4-the-log";
        Settings::Set("password", password);
        Settings::Set("show_diagnostics", "yes");
        Settings::Set("user_level_logging", "yes");
        QVERIFY(m_harness.LogIn());
        QVERIFY(CodesAfterFlush().contains(1));

        const QDir folder(LogFolder());
        QString written;
        for (const QString& name : folder.entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            written += QString::fromLatin1(file.readAll());
        }
        QVERIFY2(written.contains("Attempting connection on port"), qPrintable(written));
        QVERIFY(!written.contains(password));
        const QByteArray login = m_fake.FramesWithCode(1).last().m_fields;
        QVERIFY(login.contains(password.toUtf8()));
    }
};

QTEST_MAIN(TestWindowWiring)
#include "tst_windowwiring.moc"
