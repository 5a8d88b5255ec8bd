// The Users tab in the whole main window against the fake server: adding a
// user through the dialog, presence and statistics in the rows, the order
// of the User List, online alerts, notes and groups in the cells, the side
// lists, menus, double-clicks and the tab's tool bar actions.
#include "UserListWire.h"
#include "UserMenuEntries.h"

#include "app/MainWindow.h"
#include "store/Settings.h"
#include "store/SlicedQueue.h"
#include "store/TimerManager.h"
#include "support/FakeTrayIcon.h"
#include "support/MainWindowHarness.h"
#include "support/RecordingSoundPlayer.h"
#include "ui_MainWindow.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/EventToolBar.h"
#include "views/rooms/ChatForm.h"
#include "views/rooms/ChatsForm.h"
#include "views/users/AddUserDialog.h"
#include "views/users/MessageUsersDialog.h"
#include "views/users/UserGroupConfigDialog.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtEndian>
#include <QtTest>
#include <algorithm>
#include <vector>
#include <climits>

using W = UserListWire;

class TestUserListForm : public QObject {
    Q_OBJECT

    FakeTrayIcon m_tray;
    MainWindowHarness m_harness;
    RecordingSoundPlayer m_sounds;
    std::unique_ptr<UserListWire> mp_wire;

    Ui_MainWindow& Form() { return m_harness.Window().Form(); }

    void ShowUsersTab()
    {
        // A dialog shown just before becomes active on the next turn of the loop.
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(&m_harness.Window());
        Form().tabControl->setCurrentWidget(Form().tab_2);
        userListForm->findChild<QTabWidget*>("tabWidget")->setCurrentIndex(0);
        W::List("userList")->clearFocus();
        QCoreApplication::processEvents();
        W::List("userList")->setFocus();
    }

    // Triggers the tool bar action of the Users tab with that text.
    void Trigger(const QString& i_text)
    {
        ShowUsersTab();
        QAction* found = nullptr;
        QTRY_VERIFY((found = [&]() -> QAction* {
            for (QAction* action : actionBar->actions())
                if (action->text() == i_text)
                    return action;
            return nullptr;
        }()));
        found->trigger();
    }

    QStringList EventButtons() const
    {
        QStringList texts;
        for (QAction* action : eventToolBar->actions())
            texts << action->text();
        return texts;
    }

    // Whether a right-click at the point of the list opens a menu, and its entries.
    static QStringList MenuAt(QTreeWidget* ip_list, QPoint i_point)
    {
        QStringList entries{"no menu"};
        QTimer::singleShot(0, [&entries] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                entries = UserMenuEntries::Describe(menu);
                menu->close();
            }
        });
        emit ip_list->customContextMenuRequested(i_point);
        QCoreApplication::processEvents();
        return entries;
    }

    static QPoint PointOf(QTreeWidget* ip_list, const QString& i_user)
    {
        return ip_list->visualItemRect(ip_list->findItems(i_user, Qt::MatchExactly).first()).center();
    }

private slots:
    void initTestCase()
    {
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start(&m_tray));
        mp_wire = std::make_unique<UserListWire>(m_harness.m_fake);
        d.GetType("event_sound")->GetItem(Value("user_online")) += d.GetType("event_sound_file")->GetItem("bell.wav");
        Settings::Set("show_event_buttons", "yes");
    }

    void cleanupTestCase() { mp_wire.reset(); }

    void init()
    {
        m_harness.m_fake.ClearFrames();
        m_sounds.m_played.clear();
        m_tray.m_messages.clear();
    }

    void cleanup()
    {
        W::Clear();
        QCoreApplication::processEvents();
    }

    // The checks in order: an empty name first, also while logged out, then
    // the login, then the list; only then the request, trimmed. Answers for
    // another name or another case leave the dialog waiting; an unknown
    // name can be corrected; a known one is listed with its presence and
    // statistics.
    void addingAUser()
    {
        Trigger("Add User");
        auto* dialog = userListForm->findChild<AddUserDialog*>();
        QVERIFY(dialog);
        auto* name = dialog->findChild<QLineEdit*>("userNameEdit");
        auto* status = dialog->findChild<QLineEdit*>("statusEdit");
        auto* button = dialog->findChild<QPushButton*>("addFriendButton");
        QVERIFY(!status->isEnabled() && status->isReadOnly());

        name->setText("   ");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(status->text(), QString("User name must not be empty."));
        name->setText(" dave ");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(status->text(), QString("Must be online to add a user to your list."));

        QVERIFY(m_harness.LogIn());
        W::AddToList("carol");
        name->setText(" carol");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(status->text(), QString("User already in list."));
        QVERIFY(mp_wire->Sync());
        QVERIFY(!mp_wire->Named(5).contains("dave"));

        name->setText(" dave ");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(status->text(), QString("Adding user..."));
        QVERIFY(name->isReadOnly() && !button->isEnabled());
        QVERIFY(mp_wire->Sync());
        QCOMPARE(mp_wire->Named(5).count("dave"), 1);
        QVERIFY(mp_wire->AddUserAnswer("Dave", true));
        QVERIFY(mp_wire->AddUserAnswer("other", false));
        QCOMPARE(status->text(), QString("Adding user..."));
        QVERIFY(mp_wire->AddUserAnswer("dave", false));
        QCOMPARE(status->text(), QString("User name does not exist."));
        QVERIFY(!name->isReadOnly() && button->isEnabled());
        QCOMPARE(W::Row("userList", "dave"), nullptr);

        name->setText("erin");
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(mp_wire->AddUserAnswer("erin", true, true));
        QCOMPARE(status->text(), QString("User added to list."));
        QVERIFY(W::RowIcon("userList", "erin", 0, W::kOnline));
        QCOMPARE(W::Cell("userList", "erin", 2), QString());
        QVERIFY(mp_wire->Sync());
        QVERIFY(mp_wire->Named(36).contains("erin"));
        QVERIFY(mp_wire->SendStats("erin", 2048, 1234));
        QCOMPARE(W::Cell("userList", "erin", 1), QString("1,234"));
        QCOMPARE(W::Cell("userList", "erin", 2), QString("2.0"));
        // A speed of 0 keeps the old text; the file count follows.
        QVERIFY(mp_wire->SendStats("erin", 0, 5));
        QCOMPARE(W::Cell("userList", "erin", 1), QString("5"));
        QCOMPARE(W::Cell("userList", "erin", 2), QString("2.0"));
        dialog->close();
    }

    // Online first, then by name without regard to case, after every change
    // of presence; every login asks for the statistics of every listed user.
    void orderOfTheUserList()
    {
        for (const char* user : {"bob", "aaron", "Alice"})
            W::AddToList(user);
        QVERIFY(mp_wire->SetOnline("bob", true));
        QVERIFY(mp_wire->SetOnline("Alice", true));
        QCOMPARE(W::Column("userList"), QStringList({"Alice", "bob", "aaron"}));
        QCOMPARE(W::Cell("userList", "aaron", 2), QString());
        QVERIFY(mp_wire->SetOnline("bob", false));
        QCOMPARE(W::Column("userList"), QStringList({"Alice", "aaron", "bob"}));
        QVERIFY(W::RowIcon("userList", "bob", 0, W::kOffline));

        gp_server->Disconnect();
        m_harness.m_fake.ClearFrames();
        QVERIFY(m_harness.LogIn());
        QVERIFY(mp_wire->Sync());
        QStringList asked = mp_wire->Named(36);
        asked.sort();
        asked.removeAll("alice");
        QCOMPARE(asked, QStringList({"Alice", "aaron", "bob"}));
    }

    // A listed user with an alert: one event per login with its texts and
    // sound, both rows online, both offline again. An alerted user who is
    // not listed follows too; adding an online alerted user raises it again.
    void onlineAlerts()
    {
        W::AddToList("frank");
        W::Flag("frank", "user_online_alert");
        W::Flag("gina", "user_online_alert");
        QCOMPARE(W::Column("onlineAlertList"), QStringList({"frank", "gina"}));
        Form().tabControl->setCurrentWidget(Form().chatTab);

        QVERIFY(mp_wire->SetOnline("frank", true));
        QCOMPARE(EventButtons().count("frank online"), 1);
        QCOMPARE(m_tray.m_messages.filter("frank is online").size(), 1);
        QCOMPARE(m_sounds.m_played.size(), 1);
        QVERIFY(m_sounds.m_played.first().endsWith("bell.wav"));
        QVERIFY(W::RowIcon("userList", "frank", 0, W::kOnline));
        QVERIFY(W::RowIcon("onlineAlertList", "frank", 0, W::kOnline));
        QVERIFY(mp_wire->SetOnline("frank", false));
        QVERIFY(W::RowIcon("userList", "frank", 0, W::kOffline));
        QVERIFY(W::RowIcon("onlineAlertList", "frank", 0, W::kOffline));
        QVERIFY(mp_wire->SetOnline("frank", true));
        QCOMPARE(m_sounds.m_played.size(), 2);
        QCOMPARE(EventButtons().count("frank online"), 2);

        QVERIFY(mp_wire->SetOnline("gina", true));
        QVERIFY(W::RowIcon("onlineAlertList", "gina", 0, W::kOnline));
        QCOMPARE(W::Row("userList", "gina"), nullptr);
        QCOMPARE(m_sounds.m_played.size(), 3);
        QVERIFY(mp_wire->SetOnline("gina", false));
        QVERIFY(W::RowIcon("onlineAlertList", "gina", 0, W::kOffline));

        QVERIFY(mp_wire->SetOnline("gina", true));
        W::AddToList("gina");
        QCOMPARE(m_sounds.m_played.size(), 5);
        QVERIFY(W::RowIcon("userList", "gina", 0, W::kOnline));
        QVERIFY(mp_wire->Sync());
        QVERIFY(mp_wire->Named(5).contains("gina"));

        W::User("gina").Disconnect("user_online_alert");
        QCOMPARE(W::Column("onlineAlertList"), QStringList({"frank"}));
        QVERIFY(mp_wire->SetOnline("gina", false));
        QVERIFY(mp_wire->SetOnline("gina", true));
        QCOMPARE(m_sounds.m_played.size(), 5);
    }

    // The first line of a note in the User List, the whole note in the side
    // lists; groups sorted as written; leaving the list keeps the side rows.
    void notesGroupsAndSideLists()
    {
        W::AddToList("hank");
        W::Flag("hank", "unshared");
        W::Flag("hank", "is_ignored");
        const QString note = "first line\nsecond line";
        W::User("hank") += d.GetType("user_note")->GetItem(Value(note));
        QCOMPARE(W::Cell("userList", "hank", 4), QString("first line ..."));
        QVERIFY(W::RowIcon("userList", "hank", 4, W::kNote));
        QCOMPARE(W::Cell("unsharedList", "hank", 1), note);
        QCOMPARE(W::Cell("ignoredList", "hank", 1), note);
        QVERIFY(W::RowIcon("ignoredList", "hank", 1, W::kNote));

        const Item entry = W::User("hank")["in_user_list"];
        for (const char* group : {"beta", "Alpha", "alpha"})
            entry += d.GetType("user_list_group")->GetItem(Value(group));
        QCOMPARE(W::Cell("userList", "hank", 3), QString("Alpha, alpha, beta"));
        entry -= d.GetType("user_list_group")->GetItem(Value("alpha"));
        QCOMPARE(W::Cell("userList", "hank", 3), QString("Alpha, beta"));
        d.GetType("user_list_group")->GetItem(Value("beta")).Remove();
        QCOMPARE(W::Cell("userList", "hank", 3), QString("Alpha"));

        W::User("hank").Disconnect("user_note");
        QCOMPARE(W::Cell("userList", "hank", 4), QString());
        QVERIFY(W::Row("unsharedList", "hank")->icon(1).isNull());
        QCOMPARE(W::Cell("ignoredList", "hank", 1), QString());

        W::User("hank")["in_user_list"].Remove();
        QCOMPARE(W::Row("userList", "hank"), nullptr);
        QCOMPARE(W::Column("unsharedList"), QStringList({"hank"}));
        QCOMPARE(W::Column("ignoredList"), QStringList({"hank"}));
        W::User("hank").Disconnect("is_ignored");
        QCOMPARE(W::Column("ignoredList"), QStringList());
        QVERIFY(d.GetType("ignored_list_node")->GetItems().empty());
    }

    // A menu only over a row, with the user's entries; a double-click opens
    // the chat from the User List, not from the Online Alerts list.
    void menusAndDoubleClicks()
    {
        W::AddToList("ivan");
        W::Flag("jill", "user_online_alert");
        ShowUsersTab();
        QCOMPARE(MenuAt(W::List("userList"), QPoint(5, 300)), QStringList("no menu"));
        QStringList listed = UserMenuEntries::Plain();
        listed.replace(1, "Remove user from list");
        listed.insert(1, "Set user's groups");
        QCOMPARE(MenuAt(W::List("userList"), PointOf(W::List("userList"), "ivan")), listed);

        auto* tabs = userListForm->findChild<QTabWidget*>("tabWidget");
        tabs->setCurrentIndex(4);
        QTreeWidget* alerts = W::List("onlineAlertList");
        QCOMPARE(MenuAt(alerts, QPoint(5, 300)), QStringList("no menu"));
        QTest::mouseClick(alerts->viewport(), Qt::LeftButton, {}, PointOf(alerts, "jill"));
        QTest::mouseDClick(alerts->viewport(), Qt::LeftButton, {}, PointOf(alerts, "jill"));
        QCOMPARE(chatsForm->findChildren<ChatForm*>().size(), 0);
        tabs->setCurrentIndex(0);
        QTreeWidget* list = W::List("userList");
        // The first click of the two is a press and release of its own.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, PointOf(list, "ivan"));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, PointOf(list, "ivan"));
        QCOMPARE(chatsForm->findChildren<ChatForm*>().size(), 1);
        QCOMPARE(Form().tabControl->currentWidget(), Form().chatTab);
        delete chatsForm->findChild<ChatForm*>();
    }

    // Each "Add User" makes a dialog; the groups and message dialogs are
    // made once and shown again.
    void toolBarActions()
    {
        const int before = userListForm->findChildren<AddUserDialog*>().size();
        // A shown dialog takes the focus from the tab; hidden, it gives it back.
        Trigger("Add User");
        userListForm->findChild<AddUserDialog*>()->hide();
        Trigger("Add User");
        QCOMPARE(userListForm->findChildren<AddUserDialog*>().size(), before + 2);

        Trigger("Configure User Groups");
        UserGroupConfigDialog* groups = userGroupConfigDialog;
        QVERIFY(groups && groups->isVisible() && groups->parent() == userListForm);
        groups->hide();
        Trigger("Configure User Groups");
        QCOMPARE(userGroupConfigDialog, groups);
        QVERIFY(groups->isVisible());
        groups->hide();

        Trigger("Message Users");
        MessageUsersDialog* message = messageUsersDialog;
        QVERIFY(message && message->isVisible());
        message->hide();
        Trigger("Message Users");
        QCOMPARE(messageUsersDialog, message);
        QVERIFY(message->isVisible());
        delete groups;
        delete message;
        qDeleteAll(userListForm->findChildren<AddUserDialog*>());
    }

    // The import button with a real file of many users, the server answering
    // every request: the users are listed over several turns, the outcome is
    // told once all of them are in, the requests go out as they would from
    // one long import (add-user, then statistics, per user in byte order),
    // and the answers end in the usual order: online first, then by name.
    void importingALargeUserList()
    {
        if (!gp_server->IsConnected())
            QVERIFY(m_harness.LogIn());
        const int kUsers = 150;
        QStringList names;
        QByteArray file(4, '\0');
        qToLittleEndian(qint32(kUsers + 1), file.data());
        for (int n = kUsers - 1; n >= 0; --n)
            names << QString(n % 3 ? "imp%1" : "Imp%1").arg(n, 3, 10, QChar('0'));
        // Mixed case, in no order, one name twice.
        for (const QString& name : names + QStringList(names.first())) {
            QByteArray length(4, '\0');
            qToLittleEndian(quint32(name.size()), length.data());
            file += length + name.toUtf8();
        }
        const QString path = m_harness.m_home.filePath("kinroll.cfg");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(file) == file.size());
        out.close();
        const auto online = [](const QString& i_name) { return i_name.endsWith('0') || i_name.endsWith('5'); };
        m_harness.m_fake.m_onFrame = [&](const FakeServer::Frame& i_frame) {
            const QString name = WireReader(i_frame.m_fields).Str();
            if (i_frame.m_code == 5)
                m_harness.m_fake.Send(i_frame.m_session, 5,
                                      Wire().Str(name).U8(1).I32(online(name) ? 2 : 0).Stats(0, 0).Str("NZ"));
            else if (i_frame.m_code == 36)
                m_harness.m_fake.Send(i_frame.m_session, 36, Wire().Str(name).Stats(3072, name.right(3).toInt() + 1));
        };
        // The rows listed at each turn, and when the outcome is told.
        std::vector<int> listedAtTurns;
        int listedAtOutcome = -1;
        m_harness.mp_prompts->m_whileInformationOpen = [&] {
            listedAtOutcome = W::List("userList")->topLevelItemCount();
        };
        m_harness.mp_prompts->m_fileAnswers << path;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] { listedAtTurns.push_back(W::List("userList")->topLevelItemCount()); });
        SlicedQueue::SetStepsPerTurnForTests(1);
        probe.start(0);
        Form().importUserListButton->click();
        const bool told = QTest::qWaitFor([&] { return listedAtOutcome >= 0; }, 30000);
        // The requests go out in byte order of the names: the last answer is
        // for the greatest.
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        const QString last = names.last();
        const QString lastFiles = QString::number(last.right(3).toInt() + 1);
        const bool answered = QTest::qWaitFor([&] { return W::Cell("userList", last, 1) == lastFiles; }, 30000);
        probe.stop();
        SlicedQueue::SetStepsPerTurnForTests(0);
        m_harness.m_fake.m_onFrame = nullptr;
        m_harness.mp_prompts->m_whileInformationOpen = nullptr;
        QVERIFY(told && answered);

        QCOMPARE(listedAtOutcome, kUsers);
        QCOMPARE(PromptTexts(*m_harness.mp_prompts).last(),
                 QString("Importing user list from original Larkspur client|Import successful."));
        QVERIFY(std::any_of(listedAtTurns.begin(), listedAtTurns.end(),
                            [&](int i_count) { return i_count > 0 && i_count < kUsers / 2; }));
        QStringList requests, expected;
        for (const FakeServer::Frame& frame : m_harness.m_fake.Frames())
            if ((frame.m_code == 5 || frame.m_code == 36) && names.contains(WireReader(frame.m_fields).Str()))
                requests << QString::number(frame.m_code) + " " + WireReader(frame.m_fields).Str();
        for (const QString& name : names)
            expected << "5 " + name << "36 " + name;
        QCOMPARE(requests, expected);
        QStringList order = names;
        std::stable_sort(order.begin(), order.end(), [&](const QString& a, const QString& b) {
            if (online(a) != online(b))
                return online(a);
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        QCOMPARE(W::Column("userList"), order);
        QVERIFY(W::RowIcon("userList", "imp005", 0, W::kOnline));
        QVERIFY(W::RowIcon("userList", "imp001", 0, W::kOffline));
        QCOMPARE(W::Cell("userList", "imp001", 2), QString("3.0"));
    }
};

QTEST_MAIN(TestUserListForm)
#include "tst_userlistform.moc"
