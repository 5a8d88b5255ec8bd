// The dialog that sends one message to many users, in the whole main window
// against the fake server: who each target holds, the names it lists, and
// the one message (149) that Send Message makes, with its text in one line
// and its recipients computed when sending.
#include "PrivateChatWire.h"

#include "app/MainWindow.h"
#include "store/TimerManager.h"
#include "support/FakePrompts.h"
#include "support/MainWindowHarness.h"
#include "transfers/TransferSchema.h"
#include "views/users/MessageUsersDialog.h"

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <climits>

class TestMessageUsersDialog : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    std::unique_ptr<PrivateChatWire> mp_wire;

    static Item User(const char* i_name) { return d.GetType("user")->GetItem(Value(i_name)); }
    static Item List(const char* i_name) { return User(i_name).NewItem("in_user_list"); }

    static MessageUsersDialog* OpenDialog()
    {
        MessageUsersDialog::Open(chatsForm);
        return messageUsersDialog;
    }
    static QComboBox* Targets() { return messageUsersDialog->findChild<QComboBox*>("targetBox"); }
    static QStringList Listed()
    {
        QStringList names;
        auto* list = messageUsersDialog->findChild<QListWidget*>("userList");
        for (int row = 0; row < list->count(); ++row)
            names << list->item(row)->text();
        return names;
    }
    static void TypeAndSend(const QString& i_text)
    {
        auto* edit = messageUsersDialog->findChild<QPlainTextEdit*>("messageEdit");
        edit->clear();
        const QStringList lines = i_text.split('\n');
        for (int line = 0; line < lines.size(); ++line) {
            if (line > 0)
                QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClicks(edit, lines.at(line));
        }
        QTest::mouseClick(messageUsersDialog->findChild<QPushButton*>("sendButton"), Qt::LeftButton);
    }
    // The last 149: its names sorted (they go in the store's order) and its text.
    QString LastSent() const
    {
        const QList<FakeServer::Frame> frames = m_harness.m_fake.FramesWithCode(149);
        if (frames.isEmpty())
            return "none";
        WireReader reader(frames.last().m_fields);
        QStringList names;
        for (quint32 count = reader.U32(); count > 0; --count)
            names << reader.Str();
        names.sort();
        return names.join(',') + "|" + reader.Str();
    }

private slots:
    void initTestCase()
    {
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start());
        QVERIFY(m_harness.LogIn());
        mp_wire = std::make_unique<PrivateChatWire>(m_harness.m_fake);
        // The transfer queues' types, when their engine has not declared them.
        if (!d.HasType("upload_entry"))
            TransferSchema::Declare();
        // The user list: amy online, Bob offline, cid online; groups.
        d.GetType("user_list_group")->GetItem(Value("mates")) += List("amy");
        List("Bob");
        d.GetType("user_list_group")->GetItem(Value("Crew")) += List("cid");
        d.GetType("user_list_group")->GetItem(Value("gone"));
        // Downloading: dan twice and online, eve offline.
        for (const char* user : {"dan", "dan", "eve"})
            d.GetType("upload_entry")->NewItem() += User(user);
        for (const char* online : {"amy", "cid", "dan"})
            QVERIFY(mp_wire->SetStatus(online, PrivateChatWire::Online));
    }

    void cleanupTestCase() { mp_wire.reset(); }

    void cleanup()
    {
        if (messageUsersDialog)
            delete messageUsersDialog;
        m_harness.m_fake.ClearFrames();
    }

    void eachTargetListsAndSendsItsUsers_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("user list, online or not") << "All User List Users" << QStringList({"amy", "Bob", "cid"})
                                                  << "Bob,amy,cid|hi";
        QTest::newRow("downloading, once, online") << "Downloading Users" << QStringList("dan") << "dan|hi";
        QTest::newRow("group") << "group: mates" << QStringList("amy") << "amy|hi";
        QTest::newRow("empty group") << "group: gone" << QStringList() << "|hi";
    }
    void eachTargetListsAndSendsItsUsers()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, listed);
        QFETCH(QString, sent);
        OpenDialog();
        QCOMPARE(messageUsersDialog->windowTitle(), QString("Message Multiple Users"));
        // Groups after the two fixed targets, ordered without regard to case.
        QStringList targets;
        for (int index = 0; index < Targets()->count(); ++index)
            targets << Targets()->itemText(index);
        QCOMPARE(targets, QStringList({"All User List Users", "Downloading Users", "group: Crew", "group: gone",
                                       "group: mates"}));
        Targets()->setCurrentText(target);
        QCOMPARE(Listed(), listed);
        QPointer<MessageUsersDialog> dialog = messageUsersDialog;
        TypeAndSend("hi");
        QVERIFY(mp_wire->Sync());
        QCOMPARE(LastSent(), sent);
        QTRY_VERIFY(!dialog);
    }

    // Blank text sends nothing and keeps the dialog; outer blanks go and
    // line feeds become spaces; the dialog opened again is the same one.
    void theTextIsSentAsOneLine()
    {
        MessageUsersDialog* first = OpenDialog();
        Targets()->setCurrentText("group: mates");
        TypeAndSend(" \n  ");
        QVERIFY(mp_wire->Sync());
        QCOMPARE(LastSent(), QString("none"));
        QCOMPARE(OpenDialog(), first);
        QVERIFY(first->isVisible());
        TypeAndSend("\n  one\ntwo  \n");
        QVERIFY(mp_wire->Sync());
        QCOMPARE(LastSent(), QString("amy|one two"));
    }

    // The recipients are those of the moment of sending: a user who went
    // offline after the list was shown is left out, a deleted group is empty.
    void theRecipientsAreThoseOfTheMomentOfSending()
    {
        OpenDialog();
        Targets()->setCurrentText("Downloading Users");
        QCOMPARE(Listed(), QStringList("dan"));
        QVERIFY(mp_wire->SetStatus("dan", PrivateChatWire::Offline));
        TypeAndSend("bye");
        QVERIFY(mp_wire->Sync());
        QCOMPARE(LastSent(), QString("|bye"));

        OpenDialog();
        Targets()->setCurrentText("group: Crew");
        QCOMPARE(Listed(), QStringList("cid"));
        d.GetType("user_list_group")->HasItem(Value("Crew")).Remove();
        TypeAndSend("gone");
        QVERIFY(mp_wire->Sync());
        QCOMPARE(LastSent(), QString("|gone"));
    }

    // While not logged in nothing is sent: the dialog stays open with its
    // text and says so; once logged in again the same click sends.
    void whileOfflineTheDialogKeepsTheText()
    {
        m_harness.mp_prompts->m_records.clear();
        QPointer<MessageUsersDialog> dialog = OpenDialog();
        Targets()->setCurrentText("group: mates");
        gp_server->Disconnect();
        QTRY_VERIFY(!gp_server->IsConnected());
        TypeAndSend("still there?");
        QCoreApplication::processEvents();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->findChild<QPlainTextEdit*>("messageEdit")->toPlainText(), QString("still there?"));
        QCOMPARE(m_harness.mp_prompts->m_records.size(), 1);
        QCOMPARE(m_harness.mp_prompts->m_records.first().m_title, QString("Message Not Sent"));
        QVERIFY(m_harness.mp_prompts->m_records.first().m_text.contains("nothing was sent"));

        QVERIFY(m_harness.LogIn());
        m_harness.m_fake.ClearFrames();
        QTest::mouseClick(dialog->findChild<QPushButton*>("sendButton"), Qt::LeftButton);
        QVERIFY(mp_wire->Sync());
        QCOMPARE(LastSent(), QString("amy|still there?"));
        QTRY_VERIFY(!dialog);
    }

    // The button keeps its own width at the right of the text column.
    void theSendButtonSitsRightOfASpacer()
    {
        OpenDialog();
        QVERIFY(QTest::qWaitForWindowExposed(messageUsersDialog));
        auto* edit = messageUsersDialog->findChild<QPlainTextEdit*>("messageEdit");
        auto* button = messageUsersDialog->findChild<QPushButton*>("sendButton");
        QCOMPARE(button->width(), button->sizeHint().width());
        QCOMPARE(button->geometry().right(), edit->geometry().right());
        QVERIFY(button->width() < edit->width() / 2);
    }
};

QTEST_MAIN(TestMessageUsersDialog)
#include "tst_messageusersdialog.moc"
