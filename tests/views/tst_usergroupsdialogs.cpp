// The user groups dialogs and the note dialog in the whole main window: new
// groups reaching every open dialog, memberships written at once, a dialog
// whose user left the list, the group settings with their priority items,
// deleting a group after the question, and notes saved, shared and removed.
#include "UserListWire.h"

#include "app/MainWindow.h"
#include "store/TimerManager.h"
#include "support/MainWindowHarness.h"
#include "views/users/UserGroupConfigDialog.h"
#include "views/users/UserGroupsDialog.h"
#include "views/users/UserNoteDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QtTest>
#include <climits>

using W = UserListWire;

namespace {

Item Group(const QString& i_name)
{
    return d.GetType("user_list_group")->HasItem(Value(i_name));
}

QStringList Rows(QListWidget* ip_list)
{
    QStringList rows;
    for (int row = 0; row < ip_list->count(); ++row)
        rows << ip_list->item(row)->text();
    rows.sort();
    return rows;
}

QListWidgetItem* RowOf(QListWidget* ip_list, const QString& i_text)
{
    const QList<QListWidgetItem*> rows = ip_list->findItems(i_text, Qt::MatchExactly);
    return rows.size() == 1 ? rows.first() : nullptr;
}

QStringList GroupNames()
{
    QStringList names;
    for (const Item& group : d.GetType("user_list_group")->GetItems())
        names << group.AsString();
    names.sort();
    return names;
}

// Types the text as a user would, Return for each line break.
void TypeText(QWidget* ip_edit, const QString& i_text)
{
    const QStringList lines = i_text.split('\n');
    for (int line = 0; line < lines.size(); ++line) {
        if (line > 0)
            QTest::keyClick(ip_edit, Qt::Key_Return);
        QTest::keyClicks(ip_edit, lines[line]);
    }
}

void CreateGroup(QDialog* ip_dialog, const QString& i_name)
{
    auto* edit = ip_dialog->findChild<QLineEdit*>("newGroupEdit");
    edit->clear();
    QTest::keyClicks(edit, i_name);
    QTest::mouseClick(ip_dialog->findChild<QPushButton*>("newGroupButton"), Qt::LeftButton);
}

} // namespace

class TestUserGroupsDialogs : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;

private slots:
    void initTestCase()
    {
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start());
    }

    void cleanup()
    {
        W::Clear();
        d.GetType("user_list_group")->GetItems().Remove();
    }

    // A new group shows unchecked in every open dialog and the settings
    // dialog; blanks and existing names make nothing; checking writes at
    // once; a dialog whose user has left the list writes nothing.
    void groupsOfAUser()
    {
        W::AddToList("kim");
        W::User("kim")["in_user_list"] += d.GetType("user_list_group")->GetItem(Value("old"));
        auto* first = new UserGroupsDialog("kim", nullptr);
        auto* second = new UserGroupsDialog("kim", nullptr);
        auto* settings = new UserGroupConfigDialog(nullptr);
        auto* firstList = first->findChild<QListWidget*>("groupListWidget");
        auto* secondList = second->findChild<QListWidget*>("groupListWidget");
        QCOMPARE(first->windowTitle(), QString("User Groups for [kim]"));
        QCOMPARE(RowOf(firstList, "old")->checkState(), Qt::Checked);

        CreateGroup(first, "   ");
        QCOMPARE(first->findChild<QLineEdit*>("newGroupEdit")->text(), QString());
        QCOMPARE(GroupNames(), QStringList({"old"}));
        for (const char* name : {" beta ", "Alpha", "alpha", "beta"})
            CreateGroup(first, name);
        QCOMPARE(first->findChild<QLineEdit*>("newGroupEdit")->text(), QString());
        const QStringList all = {"Alpha", "alpha", "beta", "old"};
        QCOMPARE(GroupNames(), all);
        QCOMPARE(Rows(firstList), all);
        QCOMPARE(Rows(secondList), all);
        QCOMPARE(Rows(settings->findChild<QListWidget*>("groupList")), all);
        QCOMPARE(RowOf(secondList, "beta")->checkState(), Qt::Unchecked);
        QCOMPARE(Group("beta").GetItems("in_user_list").size(), std::size_t(0));

        RowOf(firstList, "Alpha")->setCheckState(Qt::Checked);
        QVERIFY(W::User("kim")["in_user_list"].IsConnected(Group("Alpha")));
        QCOMPARE(W::Cell("userList", "kim", 3), QString("Alpha, old"));
        RowOf(firstList, "Alpha")->setCheckState(Qt::Unchecked);
        QVERIFY(!W::User("kim")["in_user_list"].IsConnected(Group("Alpha")));

        // Gone from the list: the row changes, nothing is written or made.
        W::User("kim")["in_user_list"].Remove();
        RowOf(secondList, "beta")->setCheckState(Qt::Checked);
        QCOMPARE(Group("beta").GetItems("in_user_list").size(), std::size_t(0));
        QVERIFY(W::User("kim")["in_user_list"].IsNull());

        // A deleted group's row goes from every dialog, so it cannot be made anew.
        Group("alpha").Remove();
        QCOMPARE(Rows(firstList), QStringList({"Alpha", "beta", "old"}));
        QCOMPARE(Rows(secondList), QStringList({"Alpha", "beta", "old"}));
        QCOMPARE(Rows(settings->findChild<QListWidget*>("groupList")), QStringList({"Alpha", "beta", "old"}));
        delete first;
        delete second;
        delete settings;
    }

    // No group is current at first; a group's priority and upload flag are
    // shown and written, priority items shared by number and none below 1;
    // deleting asks, and Yes takes memberships and folder links with it.
    void groupSettings()
    {
        auto* settings = new UserGroupConfigDialog(nullptr);
        QCOMPARE(userGroupConfigDialog, settings);
        auto* list = settings->findChild<QListWidget*>("groupList");
        auto* box = settings->findChild<QGroupBox*>("groupBox");
        auto* priority = settings->findChild<QSpinBox*>("prioritySpinBox");
        auto* uploads = settings->findChild<QCheckBox*>("acceptUploadsCheckBox");
        auto* remove = settings->findChild<QPushButton*>("deleteButton");
        QCOMPARE(box->title(), QString());
        QVERIFY(!priority->isEnabled() && !uploads->isEnabled() && !remove->isEnabled());
        QCOMPARE(priority->maximum(), 99);
        QVERIFY(priority->whatsThis().contains("highest-ranked group.\n\nA priority of 0 will not"));

        const Item rock = d.GetType("user_list_group")->GetItem(Value("Rock"));
        const Item lower = d.GetType("user_list_group")->GetItem(Value("rock"));
        lower += d.GetType("accept_uploads")->GetGlobalNullItem();
        QCOMPARE(list->count(), 2);
        list->setCurrentItem(RowOf(list, "Rock"));
        QCOMPARE(box->title(), QString("Rock"));
        QVERIFY(priority->isEnabled() && uploads->isEnabled() && remove->isEnabled());
        QCOMPARE(priority->value(), 0);
        QVERIFY(!uploads->isChecked());
        QVERIFY(d.GetType("group_download_priority")->HasItem(Value("0")).IsNull());
        priority->setValue(5);
        QCOMPARE(rock["group_download_priority"].AsString(), QString("5"));
        list->setCurrentItem(RowOf(list, "rock"));
        QVERIFY(uploads->isChecked());
        QCOMPARE(priority->value(), 0);
        priority->setValue(5);
        QCOMPARE(lower["group_download_priority"], rock["group_download_priority"]);
        uploads->setChecked(false);
        QVERIFY(!lower.IsConnected("accept_uploads"));
        priority->setValue(0);
        QVERIFY(lower["group_download_priority"].IsNull());
        QVERIFY(d.GetType("group_download_priority")->HasItem(Value("0")).IsNull());

        // Delete: No keeps it, Yes removes it and its links.
        W::AddToList("lou");
        W::User("lou")["in_user_list"] += rock;
        const Item folder = d.GetType("shared_folder")->GetItem(Value("/music"));
        folder += rock;
        list->setCurrentItem(RowOf(list, "Rock"));
        m_harness.mp_prompts->m_answers = {QMessageBox::No, QMessageBox::Yes};
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(Group("Rock"), rock);
        QCOMPARE(PromptTexts(*m_harness.mp_prompts),
                 QStringList("Delete group?|Are you sure you want to delete this user group?"));
        QCOMPARE(m_harness.mp_prompts->m_records.first().m_defaultButton, QMessageBox::No);
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY(Group("Rock").IsNull());
        QVERIFY(!folder.IsConnected("user_list_group"));
        QVERIFY(!W::User("lou")["in_user_list"].IsConnected("user_list_group"));
        QCOMPARE(Rows(list), QStringList({"rock"}));
        QCOMPARE(W::Cell("userList", "lou", 3), QString());
        folder.Remove();
        delete settings;
        QCOMPARE(userGroupConfigDialog, nullptr);
    }

    // Notes: lines kept, ends trimmed, markup kept as text; one dialog per
    // user that keeps its unsaved text; Clear alone stores nothing; equal
    // texts share one item; blanks remove the note.
    void notes()
    {
        const auto save = [](UserNoteDialog* ip_dialog, const QString& i_text) {
            auto* edit = ip_dialog->findChild<QTextEdit*>("noteEdit");
            edit->clear();
            TypeText(edit, i_text);
            QTest::mouseClick(ip_dialog->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        };
        const auto note = [](const QString& i_user) { return W::User(i_user)["user_note"]; };
        UserNoteDialog* dialog = UserNoteDialog::GetDialog("lena");
        QCOMPARE(dialog->windowTitle(), QString("lena"));
        QPointer<UserNoteDialog> watched(dialog);
        save(dialog, "  \n first\n\nsecond  \n ");
        QTRY_VERIFY(watched.isNull());
        QCOMPARE(note("lena").AsString(), QString("first\n\nsecond"));

        save(UserNoteDialog::GetDialog("mo"), "first\n\nsecond");
        QCOMPARE(note("mo"), note("lena"));
        save(UserNoteDialog::GetDialog("mo"), "<b>x</b>");
        QCOMPARE(note("lena").AsString(), QString("first\n\nsecond"));
        dialog = UserNoteDialog::GetDialog("mo");
        QCOMPARE(dialog->findChild<QTextEdit*>("noteEdit")->toPlainText(), QString("<b>x</b>"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(note("mo").AsString(), QString("<b>x</b>"));

        dialog = UserNoteDialog::GetDialog("lena");
        auto* edit = dialog->findChild<QTextEdit*>("noteEdit");
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(edit, " more");
        QCOMPARE(UserNoteDialog::GetDialog("lena"), dialog);
        QVERIFY(edit->toPlainText().endsWith(" more"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("clearButton"), Qt::LeftButton);
        QCOMPARE(edit->toPlainText(), QString());
        watched = dialog;
        dialog->close();
        QTRY_VERIFY(watched.isNull());
        QCOMPARE(note("lena").AsString(), QString("first\n\nsecond"));
        QVERIFY(W::User("lena")["user_note_dialog"].IsNull());

        save(UserNoteDialog::GetDialog("lena"), " \n  ");
        QVERIFY(note("lena").IsNull());
    }
};

QTEST_MAIN(TestUserGroupsDialogs)
#include "tst_usergroupsdialogs.moc"
