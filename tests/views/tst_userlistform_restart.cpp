// The Users tab after a restart: the saved user list, notes, groups and
// flags give one row each, none of them online, and the online alerts are
// kept across the restart.
#include "UserListWire.h"

#include "app/MainWindow.h"
#include "support/RestartFixture.h"

#include <QtTest>

using W = UserListWire;

class TestUserListFormRestart : public QObject {
    Q_OBJECT

private slots:
    void savedListsGiveOneRowEach()
    {
        RestartFixture runs;
        QVERIFY(runs.IsValid());
        runs.NextRun();
        for (const char* user : {"bob", "aaron", "Alice"})
            W::AddToList(user);
        W::Flag("bob", "is_online");
        W::User("bob")["in_user_list"] += d.GetType("user_list_group")->GetItem(Value("friends"));
        W::User("aaron") += d.GetType("user_note")->GetItem(Value("one\ntwo"));
        W::Flag("aaron", "unshared");
        W::Flag("zed", "user_online_alert");
        W::Flag("zed", "is_ignored");

        runs.NextRun();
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
