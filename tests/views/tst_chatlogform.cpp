// The chat log viewer opened from a private chat window of the whole main
// window: the file as trimmed plain-text paragraphs, a line longer than a
// piece cut on a character boundary, the search buttons and highlight,
// clearing the log, and a log that does not exist yet.
#include "PrivateChatWire.h"

#include "app/MainWindow.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/FakeClock.h"
#include "support/MainWindowHarness.h"
#include "ui_services/ActionSetToolBar.h"
#include "views/rooms/ChatLogForm.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest>
#include <climits>

class TestChatLogForm : public QObject {
    Q_OBJECT

    FakeClock m_clock;
    MainWindowHarness m_harness;
    std::unique_ptr<PrivateChatWire> mp_wire;

    QString LogPath(const QString& i_user) const
    {
        return m_harness.m_home.path() + "/Larkspur Chat Logs/Users/" + i_user + ".log";
    }

    void WriteLog(const QString& i_user, const QByteArray& i_bytes) const
    {
        QDir().mkpath(m_harness.m_home.path() + "/Larkspur Chat Logs/Users");
        QFile log(LogPath(i_user));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(i_bytes);
    }

    // Opens the user's viewer through the chat window's "Chat Log" action.
    static ChatLogForm* Open(const QString& i_user)
    {
        emit actionBar->ActionTriggered(chatsForm->GetChatForm(i_user), "user_chat_log");
        return qobject_cast<ChatLogForm*>(PrivateChatWire::Tabs()->currentWidget());
    }

    static QPlainTextEdit* Text(ChatLogForm* ip_viewer) { return ip_viewer->findChild<QPlainTextEdit*>("logEdit"); }
    static QStringList Paragraphs(ChatLogForm* ip_viewer)
    {
        QStringList paragraphs;
        for (QTextBlock block = Text(ip_viewer)->document()->begin(); block.isValid(); block = block.next())
            paragraphs << block.text();
        return paragraphs;
    }
    // "back forward" enabled states and the highlighted text.
    static QString SearchState(ChatLogForm* ip_viewer)
    {
        const auto* back = ip_viewer->findChild<QPushButton*>("searchBackButton");
        const auto* forward = ip_viewer->findChild<QPushButton*>("searchForwardButton");
        const QList<QTextEdit::ExtraSelection> marks = Text(ip_viewer)->extraSelections();
        QString marked = "none";
        if (marks.size() == 1)
            marked = QString("%1@%2").arg(marks.first().cursor.selectedText()).arg(marks.first().cursor.selectionStart());
        return QString("%1 %2 %3").arg(back->isEnabled()).arg(forward->isEnabled()).arg(marked);
    }
    static void Search(ChatLogForm* ip_viewer, const QString& i_text)
    {
        auto* edit = ip_viewer->findChild<QLineEdit*>("searchEdit");
        edit->clear();
        QTest::keyClicks(edit, i_text);
    }
    static void Click(ChatLogForm* ip_viewer, const char* i_button)
    {
        QTest::mouseClick(ip_viewer->findChild<QPushButton*>(i_button), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start());
        QVERIFY(m_harness.LogIn());
        mp_wire = std::make_unique<PrivateChatWire>(m_harness.m_fake);
        Settings::Set("log_private_chat", "yes");
    }

    void cleanupTestCase() { mp_wire.reset(); }

    void init() { m_harness.mp_prompts->m_records.clear(); }

    void cleanup()
    {
        PrivateChatWire::CloseAll();
        QDir(m_harness.m_home.path() + "/Larkspur Chat Logs").removeRecursively();
    }

    // Trimmed paragraphs shown as text; a line of 70000 bytes of two-byte
    // characters is cut before a piece would split one.
    void theFileShowsAsTrimmedPlainParagraphs()
    {
        const QByteArray wide = QString(35000, QChar(0x00e9)).toUtf8();
        QCOMPARE(wide.size(), 70000);
        WriteLog("bob", "  one \n<b>two</b>\t\n three\n" + wide + "\n");
        ChatLogForm* viewer = Open("bob");
        QVERIFY(viewer);
        const QStringList shown = Paragraphs(viewer);
        QCOMPARE(shown.mid(0, 3), QStringList({"one", "<b>two</b>", "three"}));
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown.at(3), QString(32767, QChar(0x00e9)));
        QCOMPARE(shown.at(4), QString(35000 - 32767, QChar(0x00e9)));
    }

    // Two matches far apart, case ignored: forward and back move the
    // highlight and the buttons follow; emptying the field clears both.
    void searchingStepsThroughTheMatches()
    {
        WriteLog("bob", "ABC first\n" + QByteArray(2000, 'x') + "\nlast ABC\n");
        ChatLogForm* viewer = Open("bob");
        Search(viewer, "abc");
        QCOMPARE(SearchState(viewer), QString("0 1 ABC@0"));
        Click(viewer, "searchForwardButton");
        QCOMPARE(SearchState(viewer), QString("1 0 ABC@2016"));
        Click(viewer, "searchBackButton");
        QCOMPARE(SearchState(viewer), QString("0 1 ABC@0"));
        Search(viewer, "abcz");
        QCOMPARE(SearchState(viewer), QString("0 0 none"));
        Search(viewer, "");
        QCOMPARE(SearchState(viewer), QString("0 0 none"));
    }

    // A match right after the current one is reached by a forward step, so
    // the forward button offers it.
    void adjacentMatchesCanBeReached()
    {
        WriteLog("bob", "abab\n");
        ChatLogForm* viewer = Open("bob");
        Search(viewer, "ab");
        QCOMPARE(SearchState(viewer), QString("0 1 ab@0"));
        Click(viewer, "searchForwardButton");
        QCOMPARE(SearchState(viewer), QString("1 0 ab@2"));
    }

    // No keeps file and view; Yes deletes the file and empties the view,
    // and the next logged line is the only one shown.
    void clearingTheLogAsksFirst()
    {
        WriteLog("bob", "old line\n");
        ChatLogForm* viewer = Open("bob");
        m_harness.mp_prompts->m_answers = {QMessageBox::No, QMessageBox::Yes};
        emit actionBar->ActionTriggered(viewer, "clear_chat_log");
        QCOMPARE(m_harness.mp_prompts->m_records.size(), 1);
        QCOMPARE(m_harness.mp_prompts->m_records.first().m_title, QString("Clear log?"));
        QCOMPARE(m_harness.mp_prompts->m_records.first().m_defaultButton, QMessageBox::No);
        QVERIFY(QFile::exists(LogPath("bob")));
        QCOMPARE(Paragraphs(viewer), QStringList("old line"));

        emit actionBar->ActionTriggered(viewer, "clear_chat_log");
        QVERIFY(!QFile::exists(LogPath("bob")));
        QCOMPARE(Text(viewer)->toPlainText(), QString());
        QVERIFY(mp_wire->Say("bob", "  new  "));
        QCOMPARE(Paragraphs(viewer), QStringList("[Nov 6 12:00:00 pm][bob]   new"));
    }

    // A log not written yet: an empty viewer without the log's actions,
    // which still shows the lines logged while it is open.
    void aLogNotWrittenYetShowsLiveLines()
    {
        ChatLogForm* viewer = Open("carol");
        QVERIFY(viewer);
        QCOMPARE(Text(viewer)->toPlainText(), QString());
        QVERIFY(d.GetType("toolbar_action_widget")->HasItem(Value(static_cast<const QObject*>(viewer))).IsNull());
        QVERIFY(mp_wire->Say("carol", "first"));
        QCOMPARE(Text(viewer)->toPlainText().trimmed(), QString("[Nov 6 12:00:00 pm][carol] first"));
    }
};

QTEST_MAIN(TestChatLogForm)
#include "tst_chatlogform.moc"
