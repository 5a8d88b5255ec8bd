// The private chat window in the whole main window against the fake server:
// the event of each line (preview, own lines, a hidden window's tab colour,
// tray text, sound and button), action lines, what Return sends, shows and
// logs, the partner's away and available lines, the empty-share warning,
// sending while offline, the chat log tab, the partner's menu and links.
#include "LinkFlood.h"
#include "PrivateChatWire.h"
#include "UserMenuEntries.h"

#include "app/MainWindow.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/FakeClock.h"
#include "support/FakeTrayIcon.h"
#include "support/MainWindowHarness.h"
#include "support/RecordingDesktopServices.h"
#include "support/RecordingSoundPlayer.h"
#include "support/TimerTicks.h"
#include "ui_MainWindow.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/EventToolBar.h"
#include "views/rooms/ChatLogForm.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QtTest>
#include <climits>

class TestChatForm : public QObject {
    Q_OBJECT

    FakeClock m_clock;
    FakeTrayIcon m_tray;
    MainWindowHarness m_harness;
    std::unique_ptr<PrivateChatWire> mp_wire;
    RecordingSoundPlayer m_sounds;

    Ui_MainWindow& Form() { return m_harness.Window().Form(); }

    QByteArray LogOf(const QString& i_user) const
    {
        QFile log(m_harness.m_home.path() + "/Larkspur Chat Logs/Users/" + i_user + ".log");
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray("none");
    }

    static QLineEdit* Entry(ChatForm* ip_window) { return ip_window->findChild<QLineEdit*>("chatEdit"); }

    QStringList EventButtons() const
    {
        QStringList texts;
        for (QAction* action : eventToolBar->actions())
            texts << action->text();
        return texts;
    }

    void ShowPage(QWidget* ip_page) { Form().tabControl->setCurrentWidget(ip_page); }

    // Types the text into the window's entry line and presses Return.
    static void Type(ChatForm* ip_window, const QString& i_text)
    {
        QLineEdit* entry = Entry(ip_window);
        entry->setText(i_text);
        QTest::keyClick(entry, Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start(&m_tray));
        QVERIFY(m_harness.LogIn());
        mp_wire = std::make_unique<PrivateChatWire>(m_harness.m_fake);
        d.GetType("event_sound")->GetItem(Value("private_chat")) += d.GetType("event_sound_file")->GetItem("ping.wav");
    }

    void cleanupTestCase() { mp_wire.reset(); }

    void init()
    {
        m_clock.Set(QDateTime(QDate(2013, 11, 6), QTime(12, 0)));
        Settings::Set("chat_timestamps", "no_timestamps");
        Settings::Set("log_private_chat", "yes");
        Settings::Set("show_event_buttons", "yes");
        m_harness.m_fake.ClearFrames();
        m_sounds.m_played.clear();
        m_tray.m_messages.clear();
        ShowPage(Form().chatTab);
    }

    void cleanup()
    {
        PrivateChatWire::CloseAll();
        QDir(m_harness.m_home.path() + "/Larkspur Chat Logs").removeRecursively();
    }

    // While the Chat tab is hidden a received line colours it, shows its
    // preview in the tray, plays the chat sound and adds a button named after
    // the partner; showing the window takes the button away.
    void aLineToAHiddenWindowIsAnnounced_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("preview");
        const QString hundred(100, 'x');
        QTest::newRow("100 characters whole") << 100 << hundred;
        QTest::newRow("101 characters cut") << 101 << hundred + " ...";
    }
    void aLineToAHiddenWindowIsAnnounced()
    {
        QFETCH(int, length);
        QFETCH(QString, preview);
        ShowPage(Form().roomsTab);
        QVERIFY(mp_wire->Say("bob", QString(length, 'x')));
        const int chatIndex = Form().tabControl->indexOf(Form().chatTab);
        QCOMPARE(Form().tabControl->tabBar()->tabTextColor(chatIndex), QColor(Qt::blue));
        QCOMPARE(m_tray.m_messages.size(), 1);
        QVERIFY2(m_tray.m_messages.first().contains("|[bob] " + preview + "|"), qPrintable(m_tray.m_messages.first()));
        QCOMPARE(m_sounds.m_played.size(), 1);
        QVERIFY(m_sounds.m_played.first().endsWith("ping.wav"));
        QCOMPARE(EventButtons().count("bob"), 1);

        // A second line: still one button for the window.
        QVERIFY(mp_wire->Say("bob", "more"));
        QCOMPARE(EventButtons().count("bob"), 1);

        ShowPage(Form().chatTab);
        QCOMPARE(EventButtons().count("bob"), 0);
    }

    // An own line raises the event too, named after the partner; an action
    // line raises none and leaves the conversation's last time alone.
    void ownLinesAnnounceAndActionLinesDoNot()
    {
        Settings::Set("chat_timestamps", "activity_based");
        ChatForm* window = chatsForm->GetChatForm("bob");
        ShowPage(Form().roomsTab);
        Type(window, "mine");
        QCOMPARE(EventButtons().count("bob"), 1);
        QCOMPARE(m_tray.m_messages.size(), 1);
        QVERIFY(m_tray.m_messages.first().contains("|[alice] mine|"));
        ShowPage(Form().chatTab);

        m_clock.AdvanceSecs(200);
        ShowPage(Form().roomsTab);
        QVERIFY(mp_wire->Say("bob", "  /me waves  "));
        QCOMPARE(EventButtons().count("bob"), 0);
        QCOMPARE(m_tray.m_messages.size(), 1);
        // 300 s after the last chat line, not after the action line.
        m_clock.AdvanceSecs(100);
        FireTimer(TimerManager::Obj()->everyHalfMinute);
        QCOMPARE(PrivateChatWire::Lines("bob"),
                 QStringList({"* Chat started Nov 6 12:00:00 pm", "[alice] mine", "* bob waves",
                              "* Chat ended Nov 6 12:00:00 pm"}));
        QCOMPARE(LogOf("bob"), QByteArray("[Nov 6 12:00:00 pm][alice] mine\n"
                                          "[Nov 6 12:03:20 pm] * bob waves\n"));
    }

    // The message carries spaces for the line breaks; the log keeps the text
    // as typed, untrimmed, the view shows it as text, and the entry line is
    // emptied.
    // Return on an empty line does nothing.
    void returnSendsShowsAndLogsTheRawText()
    {
        ChatForm* window = chatsForm->GetChatForm("bob");
        Type(window, "");
        Type(window, " a\r\nb <i>&amp;</i> ");
        QVERIFY(mp_wire->Sync());
        QCOMPARE(mp_wire->SentMessages(), QStringList("bob| a  b <i>&amp;</i> "));
        QCOMPARE(Entry(window)->text(), QString());
        QCOMPARE(LogOf("bob"), QByteArray("[Nov 6 12:00:00 pm][alice]  a\r\nb <i>&amp;</i> \n"));
        // Shown as text, markup and all; the line break shows as a space.
        QCOMPARE(PrivateChatWire::Lines("bob"), QStringList("[alice] a b <i>&amp;</i> "));
    }

    // While not logged in, a typed line is kept and not shown, logged or
    // sent; a status line says so.
    void whileOfflineALineIsKeptAndNotSent()
    {
        ChatForm* window = chatsForm->GetChatForm("bob");
        gp_server->Disconnect();
        QTRY_VERIFY(!gp_server->IsConnected());
        Type(window, "hello?");
        QCOMPARE(Entry(window)->text(), QString("hello?"));
        QCOMPARE(PrivateChatWire::Lines("bob"), QStringList("* Not connected: message not sent."));
        QCOMPARE(LogOf("bob"), QByteArray("none"));
        QVERIFY(m_harness.LogIn());
        QTest::keyClick(Entry(window), Qt::Key_Return);
        QVERIFY(mp_wire->Sync());
        QCOMPARE(mp_wire->SentMessages(), QStringList("bob|hello?"));
        QCOMPARE(Entry(window)->text(), QString());
    }

    // A window opened for an away partner says so at once; coming back and
    // an away partner going offline each give the available line.
    void theAwayAndAvailableLines()
    {
        QVERIFY(mp_wire->SetStatus("carol", PrivateChatWire::Away));
        chatsForm->GetChatForm("carol");
        QCOMPARE(PrivateChatWire::Lines("carol"), QStringList("* carol is away."));
        QVERIFY(mp_wire->SetStatus("carol", PrivateChatWire::Online));
        QVERIFY(mp_wire->SetStatus("carol", PrivateChatWire::Away));
        QVERIFY(mp_wire->SetStatus("carol", PrivateChatWire::Offline));
        QCOMPARE(PrivateChatWire::Lines("carol"), QStringList({"* carol is away.", "* carol is available.",
                                                              "* carol is away.", "* carol is available."}));
        QCOMPARE(LogOf("carol"), QByteArray("none"));
    }

    // The empty-share warning sent to the user is the window's first line,
    // an own line that is logged and announced.
    void theWarningSentToTheUserComesFirst()
    {
        Item user = d.GetType("user")->GetItem(Value("dave"));
        user += d.GetType("sent_empty_share_warning_message")->GetItem(Value("Please share files."));
        ShowPage(Form().roomsTab);
        QVERIFY(mp_wire->Say("dave", "why?"));
        QCOMPARE(PrivateChatWire::Lines("dave"), QStringList({"[alice] Please share files.", "[dave] why?"}));
        QCOMPARE(LogOf("dave"), QByteArray("[Nov 6 12:00:00 pm][alice] Please share files.\n"
                                           "[Nov 6 12:00:00 pm][dave] why?\n"));
        QVERIFY(m_tray.m_messages.first().contains("|[alice] Please share files.|"));
    }

    // "Chat Log" twice gives one viewer tab, which shows the lines logged
    // while it is open and outlives the chat window.
    void theChatLogOpensOnce()
    {
        QVERIFY(mp_wire->Say("erin", "logged"));
        ChatForm* window = PrivateChatWire::Window("erin");
        for (int time = 0; time < 2; ++time)
            emit actionBar->ActionTriggered(window, "user_chat_log");
        QCOMPARE(PrivateChatWire::Tabs()->count(), 2);
        auto* viewer = qobject_cast<ChatLogForm*>(PrivateChatWire::Tabs()->currentWidget());
        QVERIFY(viewer);
        QCOMPARE(PrivateChatWire::Tabs()->tabText(1), QString("erin"));
        auto* text = viewer->findChild<QPlainTextEdit*>("logEdit");
        QCOMPARE(text->toPlainText(), QString("[Nov 6 12:00:00 pm][erin] logged"));
        QVERIFY(mp_wire->Say("erin", "live"));
        QCOMPARE(text->toPlainText(), QString("[Nov 6 12:00:00 pm][erin] logged\n[Nov 6 12:00:00 pm][erin] live"));
        delete window;
        QCOMPARE(PrivateChatWire::Tabs()->currentWidget(), viewer);
    }

    // The private view is cut at the same cap as a room's and, like it,
    // lets go of the formats of the lines it cut (LinkFlood).
    void cutLinesLeaveNoFormatsBehind()
    {
        QVERIFY(LinkFlood::Push(*mp_wire, [](const QString& i_text) {
            return std::make_pair(quint32(22), PrivateChatWire::Message("gina", i_text));
        }));
        LinkFlood::VerifyFormatsFollowTheText(PrivateChatWire::View(PrivateChatWire::Window("gina")));
    }

    // A right click anywhere in the view offers the partner's menu; links
    // open outside through the desktop, web links only.
    void theViewOffersThePartnersMenuAndOpensWebLinks()
    {
        QVERIFY(mp_wire->Say("frank", "see https://example.org/a and file:///etc/passwd"));
        ChatForm* window = PrivateChatWire::Window("frank");
        QStringList entries;
        QTimer::singleShot(0, [&entries] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            entries = UserMenuEntries::Describe(menu);
            menu->close();
        });
        QTextBrowser* view = PrivateChatWire::View(window);
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5));
        QApplication::sendEvent(view->viewport(), &click);
        QCOMPARE(entries, UserMenuEntries::Plain());

        RecordingDesktopServices desktop;
        emit view->anchorClicked(QUrl("https://example.org/a"));
        emit view->anchorClicked(QUrl("file:///etc/passwd"));
        QCOMPARE(desktop.m_opened, QList<QUrl>({QUrl("https://example.org/a")}));
        QCOMPARE(PrivateChatWire::Lines("frank").size(), 1);
    }
};

QTEST_MAIN(TestChatForm)
#include "tst_chatform.moc"
