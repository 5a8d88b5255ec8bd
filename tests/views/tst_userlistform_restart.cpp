// The Users tab after a restart: the saved user list, notes, groups and
// flags give one row each, none of them online, and the online alerts are
// kept across the restart.
#include "UserListWire.h"

#include "app/MainWindow.h"
#include "support/FakePrompts.h"

#include <QTemporaryDir>
#include <QtTest>

using W = UserListWire;

class TestUserListFormRestart : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
    }

    void savedListsGiveOneRowEach()
    {
        FakePrompts prompts;
        {
            MainWindow window;
            window.Init();
            for (const char* user : {"bob", "aaron", "Alice"})
                W::AddToList(user);
            W::Flag("bob", "is_online");
            W::User("bob")["in_user_list"] += d.GetType("user_list_group")->GetItem(Value("friends"));
            W::User("aaron") += d.GetType("user_note")->GetItem(Value("one\ntwo"));
            W::Flag("aaron", "unshared");
            W::Flag("zed", "user_online_alert");
            W::Flag("zed", "is_ignored");
        }
        d.Reset();

        MainWindow window;
        window.Init();
        QCOMPARE(W::Column("userList"), QStringList({"aaron", "Alice", "bob"}));
        QVERIFY(W::RowIcon("userList", "bob", 0, W::kOffline));
        QCOMPARE(W::Cell("userList", "bob", 3), QString("friends"));
        QCOMPARE(W::Cell("userList", "aaron", 4), QString("one ..."));
        QCOMPARE(W::Column("unsharedList", 1), QStringList("one\ntwo"));
        QCOMPARE(W::Column("ignoredList"), QStringList("zed"));
        QCOMPARE(W::Column("onlineAlertList"), QStringList("zed"));
        QCOMPARE(d.GetType("user_list_node")->GetItems().size(), std::size_t(3));
        W::Flag("zed", "is_online");
        QVERIFY(W::RowIcon("onlineAlertList", "zed", 0, W::kOnline));
    }
};

QTEST_MAIN(TestUserListFormRestart)
#include "tst_userlistform_restart.moc"
