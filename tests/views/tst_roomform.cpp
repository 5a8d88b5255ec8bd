// The room window in the whole main window against the fake server: how room
// lines show (time stamps, colours, escaping, links, action lines), the
// conversation's start and end lines on the half-minute tick, the chat logs
// on disk, filter words, the view's size cap, the activity event, the entry
// line, a dropped and restored connection, and the two ways a stay ends.
#include "LinkFlood.h"
#include "RoomSessionWire.h"

#include "app/MainWindow.h"
#include "store/Settings.h"
#include "store/SlicedQueue.h"
#include "store/TimerManager.h"
#include "support/FakeClock.h"
#include "support/MainWindowHarness.h"
#include "support/RecordingDesktopServices.h"
#include "support/RecordingSoundPlayer.h"
#include "support/TimerTicks.h"
#include "ui_MainWindow.h"
#include "ui_services/Prompts.h"
#include "ui_services/TabWidget.h"
#include "views/rooms/FilterWordsDialog.h"
#include "views/rooms/RoomForm.h"
#include "views/rooms/RoomsForm.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QtTest>
#include <climits>

namespace {

// What the view holds when the lines are appended to an empty view by the
// toolkit's own append, for comparison with the view under test.
QString Rendered(const QStringList& i_lines)
{
    // The expected lines pass through the same widget class as the chat view, so both sides of a
    // comparison carry the toolkit's own header, styles and paragraph markup, and the tests need
    // to spell out just the line itself.
    QTextBrowser view;
    for (const QString& line : i_lines)
        view.append(line);
    return view.toHtml();
}

// The window's own record for the tool-bar action: its text, or "hidden".
QString ActionState(const QWidget* ip_window, const char* i_id)
{
    // The window is stored under its QObject pointer, so the cast picks the same pointer type
    // before the value is looked up.
    const Item window = d.GetType("toolbar_action_widget")->HasItem(Value(static_cast<const QObject*>(ip_window)));
    const Item id = d.GetType("toolbar_action_id")->HasItem(Value(i_id));
    // The hidden mark is tested first, so a hidden action gives "hidden" even if a text is
    // recorded for it. An action that is neither hidden nor given a text of its own yields an
    // empty string.
    if (d.GetItem(window, id, "widget_action_hidden").IsNotNull())
        return "hidden";
    return d.GetItem(window, id, "widget_action_text")["toolbar_action_text"].AsString();
}

// A yes/no property is a link to its type's one global null item: += on a room sets the flag and
// Disconnect clears it.
Item Flag(const char* i_type)
{
    return d.GetType(i_type)->GetGlobalNullItem();
}

// Both stamps match the time that init() sets, so they fit a line said before the test advances
// the clock.
const QString kTime = "[<font color=\"#0066ff\">12:00:00</font>]";
const QString kLongTime = "[<font color=\"#0066ff\">Nov 6 12:00:00 pm</font>]";

// The name goes in as it stands, so a caller passes it already escaped or linked, as the "escaped"
// and "links" rows do. The space after the bracket is part of the result.
QString Sender(const QString& i_name)
{
    return "[<font color=\"#0033ff\">" + i_name + "</font>] ";
}

// Action lines, conversation start and end lines and connection notices share this form. None of
// them gets a time stamp in front, even in a per-message mode.
QString Status(const QString& i_text)
{
    return "* <font color=\"#339933\">" + i_text + "</font>";
}

} // namespace

// One window and one login serve all the tests, so the store, the settings and the filter dialog
// carry over from one test to the next. init() sets the starting state, and cleanup() ends the
// stays and removes filter words and logs.
class TestRoomForm : public QObject {
    Q_OBJECT

    FakeClock m_clock;
    // Members are built in the order of declaration and destroyed in reverse, so the fake clock is
    // there before the window is and outlives it.
    MainWindowHarness m_harness;
    // Made in initTestCase after the login, because its pushes need a logged-in session to go to.
    std::unique_ptr<RoomSessionWire> mp_wire;
    RecordingSoundPlayer m_sounds;

    TabWidget* Tabs() { return m_harness.Window().Form().roomsForm->findChild<TabWidget*>("roomsTabControl"); }

    // A tab whose widget is not a RoomForm is passed over, as the cast gives null for it. A room
    // without a tab gives null.
    RoomForm* Window(const QString& i_room)
    {
        for (int tab = 0; tab < Tabs()->count(); ++tab) {
            auto* form = qobject_cast<RoomForm*>(Tabs()->widget(tab));
            if (form && form->Room() == i_room)
                return form;
        }
        return nullptr;
    }

    // The fake server reports the room as joined without the client having asked, so no join
    // request of the client's own is caused here. The result is null if the push fails or no
    // window came of it.
    RoomForm* Join(const QString& i_room)
    {
        if (!mp_wire->Push(14, RoomSessionWire::Joined(i_room)))
            return nullptr;
        return Window(i_room);
    }

    // The room need not have a window: the result tells whether the push worked, not whether the
    // line was shown.
    bool Say(const QString& i_room, const QString& i_user, const QString& i_text)
    {
        return mp_wire->Push(13, RoomSessionWire::Say(i_room, i_user, i_text));
    }

    static QTextBrowser* View(RoomForm* ip_window) { return ip_window->findChild<QTextBrowser*>("chatView"); }

    QString LogPath(const QString& i_file) const
    {
        return m_harness.m_home.path() + "/Larkspur Chat Logs/Rooms/" + i_file;
    }

    // A log that cannot be opened reads as "none", which keeps a missing file apart from an empty
    // one in a failed comparison.
    QByteArray LogOf(const QString& i_file) const
    {
        QFile log(LogPath(i_file));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray("none");
    }

    // The dialog is one shared object and cleanup() does not empty this box, so a held line stays
    // in it for later tests until a test clears it.
    static QTextBrowser* FilteredBox()
    {
        return FilterWordsDialog::Obj()->findChild<QTextBrowser*>("filteredMessages");
    }

    // The word is typed and added through the dialog's own widgets, so the dialog's clean-up of
    // the typed text is tested along with the filter.
    static void AddFilterWord(const QString& i_typed)
    {
        FilterWordsDialog* dialog = FilterWordsDialog::Obj();
        auto* edit = dialog->findChild<QLineEdit*>("wordEdit");
        edit->clear();
        QTest::keyClicks(edit, i_typed);
        QTest::mouseClick(dialog->findChild<QPushButton*>("addButton"), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        // With intervals this long no timer fires during the run. The half-minute tick comes from
        // FireTimer alone, which lets a test place it at an exact time of the fake clock.
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start());
        QVERIFY(m_harness.LogIn());
        mp_wire = std::make_unique<RoomSessionWire>(m_harness.m_fake);
        // Gives the room chat event a sound file, so that a raised event leaves one "ding.wav" in
        // m_sounds.
        d.GetType("event_sound")->GetItem(Value("room_chat")) += d.GetType("event_sound_file")->GetItem("ding.wav");
    }

    void cleanupTestCase() { mp_wire.reset(); }

    void init()
    {
        // The expected stamps are written out for this moment, and tests that advance the clock
        // count from it: 60 seconds later is 12:01:00.
        m_clock.Set(QDateTime(QDate(2013, 11, 6), QTime(12, 0)));
        Settings::Set("chat_timestamps", "per_message_short");
        Settings::Set("log_room_chat", "yes");
        // Frames of earlier tests and of the login would otherwise be counted among the requests
        // that a test reads back.
        m_harness.m_fake.ClearFrames();
        m_sounds.m_played.clear();
    }

    void cleanup()
    {
        // Undoes the step count that the burst test sets. Done here, it also happens when that
        // test stops at a failed check.
        SlicedQueue::SetStepsPerTurnForTests(0);
        QVERIFY(mp_wire->EndStays(Tabs()));
        // Words left in the store would hold back lines of the tests that follow.
        d.GetType("filter_word")->GetItems().Remove();
        // Some tests check that no log folder exists at all, and others compare a whole log file,
        // so nothing may remain from the test before.
        QDir(m_harness.m_home.path() + "/Larkspur Chat Logs").removeRecursively();
    }

    void linesShowAsTheModeAndTheSenderSay_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        const QString bob = Sender("bob");
        QTest::newRow("short") << "per_message_short"
                               << "bob"
                               << "hi" << QStringList(kTime + bob + "hi");
        QTest::newRow("long") << "per_message_long"
                              << "bob"
                              << "hi" << QStringList(kLongTime + bob + "hi");
        QTest::newRow("none") << "no_timestamps"
                              << "bob"
                              << "hi" << QStringList(bob + "hi");
        // A mode that is not known behaves like no_timestamps.
        QTest::newRow("unknown mode") << "hourly"
                                      << "bob"
                                      << "hi" << QStringList(bob + "hi");
        // In this mode the time is in the start line, which comes before the first chat line; the
        // chat line itself has no stamp.
        QTest::newRow("activity") << "activity_based"
                                  << "bob"
                                  << "hi" << QStringList({Status("Chat started Nov 6 12:00:00 pm"), bob + "hi"});
        QTest::newRow("own line bold") << "no_timestamps"
                                       << "alice"
                                       << "hi"
                                       << QStringList(Sender("alice") +
                                                      "<b><font color=\"#00aaff\">hi</font></b>");
        // The own name is compared with regard to case, so "Alice" counts as another user and her
        // line is not bold.
        QTest::newRow("own name differs in case") << "no_timestamps"
                                                  << "Alice"
                                                  << "hi" << QStringList(Sender("Alice") + "hi");
        QTest::newRow("trimmed") << "no_timestamps"
                                 << "bob"
                                 << "  hi there \t" << QStringList(bob + "hi there");
        // Of two spaces the first stays and the second becomes a non-breaking one, since HTML
        // would fold them into one. Name and text are both escaped.
        QTest::newRow("escaped") << "no_timestamps"
                                 << "<i>b&b</i>"
                                 << "a  <b>x</b> & y"
                                 << QStringList(Sender("&lt;i&gt;b&amp;b&lt;/i&gt;") +
                                                "a &nbsp;&lt;b&gt;x&lt;/b&gt; &amp; y");
        // The sender's name is searched for links just like the text.
        QTest::newRow("links") << "no_timestamps"
                               << "http://bob.example"
                               << "see https://example.org/a?b=1"
                               << QStringList(Sender("<a href=\"http://bob.example\">http://bob.example</a>") +
                                              "see <a href=\"https://example.org/a?b=1\">https://example.org/a?b=1</a>");
        // The first link stops before the closing angle bracket, while the second runs on to the
        // space and takes the trailing ampersand with it. In the address as in the text, an
        // ampersand is escaped once.
        QTest::newRow("links beside escaped characters")
            << "no_timestamps"
            << "bob"
            << "see <http://example.com/x> & http://a.b/?q=1&r=2& there"
            << QStringList(bob + "see &lt;<a href=\"http://example.com/x\">http://example.com/x</a>&gt; &amp; "
                                 "<a href=\"http://a.b/?q=1&amp;r=2&amp;\">http://a.b/?q=1&amp;r=2&amp;</a> there");
        // The text is trimmed first, then the spaces after "/me" are dropped, while the double
        // space inside the text is kept. No start line appears although the mode is
        // activity_based: an action does not open a conversation.
        QTest::newRow("action") << "activity_based"
                                << "bob"
                                << "  /me  waves at  all " << QStringList(Status("bob waves at &nbsp;all"));
        // Neither the bold of an own line nor the time stamp of the mode applies to an action.
        QTest::newRow("own action plain") << "per_message_short"
                                          << "alice"
                                          << "/me waves" << QStringList(Status("alice waves"));
        QTest::newRow("/Me is chat") << "no_timestamps"
                                     << "bob"
                                     << "/Me waves" << QStringList(bob + "/Me waves");
        QTest::newRow("/mex is chat") << "no_timestamps"
                                      << "bob"
                                      << "/mex" << QStringList(bob + "/mex");
        // Trimming leaves "/me" with nothing after it, so there is no action to show and the line
        // stays chat.
        QTest::newRow("/me alone is chat") << "no_timestamps"
                                           << "bob"
                                           << " /me " << QStringList(bob + "/me");
    }

    void linesShowAsTheModeAndTheSenderSay()
    {
        QFETCH(QString, mode);
        QFETCH(QString, sender);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        Settings::Set("chat_timestamps", mode);
        RoomForm* window = Join("lobby");
        QVERIFY(window);
        QVERIFY(Say("lobby", sender, text));
        // A line for a room that has no window must not turn up in this one. The comparison of the
        // whole view below would catch it.
        QVERIFY(Say("elsewhere", "bob", "not here"));
        QCOMPARE(View(window)->toHtml(), Rendered(shown));
    }

    void aColourWithoutValueGivesAnEmptyAttribute()
    {
        const Item key = d.GetType("color_setting")->GetItem(Value("chat_username"));
        const Item value = key["color_setting_value"];
        // Takes away just the link to the value; the setting's key stays. The value is kept aside
        // to be linked again.
        key.Disconnect("color_setting_value");
        Settings::Set("chat_timestamps", "no_timestamps");
        RoomForm* window = Join("lobby");
        QVERIFY(Say("lobby", "bob", "hi"));
        // Put back before the comparison, because a failed QCOMPARE returns at once and other
        // tests expect the usual name colour.
        key += value;
        QCOMPARE(View(window)->toHtml(), Rendered({"[<font color=\"\">bob</font>] hi"}));
    }

    // The end line comes on the first tick 300 s or more after the last
    // line, with that line's time; a mode switch mid-conversation shows an
    // end without a start.
    void conversationsStartAndEndOnTheTick_data()
    {
        QTest::addColumn<QString>("modeAtStart");
        QTest::addColumn<QStringList>("shown");
        const QString line = Sender("bob") + "hi";
        QTest::newRow("activity") << "activity_based"
                                  << QStringList({Status("Chat started Nov 6 12:00:00 pm"), line, line,
                                                  Status("Chat ended Nov 6 12:01:00 pm"),
                                                  Status("Chat started Nov 6 12:07:00 pm"), line});
        // The first two lines come while the mode shows no start line; the mode is switched before
        // the tick, so the end line appears on its own.
        QTest::newRow("switched mid-way") << "no_timestamps"
                                          << QStringList({line, line, Status("Chat ended Nov 6 12:01:00 pm"),
                                                          Status("Chat started Nov 6 12:07:00 pm"), line});
    }

    void conversationsStartAndEndOnTheTick()
    {
        QFETCH(QString, modeAtStart);
        QFETCH(QStringList, shown);
        Settings::Set("chat_timestamps", modeAtStart);
        RoomForm* window = Join("lobby");
        QVERIFY(Say("lobby", "bob", "hi"));
        m_clock.AdvanceSecs(60);
        QVERIFY(Say("lobby", "bob", "hi"));
        // Changes nothing in the "activity" row. In the other it switches the mode while the
        // conversation is running.
        Settings::Set("chat_timestamps", "activity_based");
        m_clock.AdvanceSecs(299);
        FireTimer(TimerManager::Obj()->everyHalfMinute);
        // It is 12:05:59, 299 s after the line of 12:01:00, so the end is not due. The last three
        // expected lines are still to come: 6 - 3 = 3 blocks in the first row, 5 - 3 = 2 in the
        // second.
        QCOMPARE(View(window)->document()->blockCount(), shown.size() - 3);
        m_clock.AdvanceSecs(1);
        FireTimer(TimerManager::Obj()->everyHalfMinute);
        // At 12:06:00 the first of these two ticks writes the end line; the second must not write
        // another.
        FireTimer(TimerManager::Obj()->everyHalfMinute);
        m_clock.AdvanceSecs(60);
        QVERIFY(Say("lobby", "bob", "hi"));
        QCOMPARE(View(window)->toHtml(), Rendered(shown));
    }

    void linesAreLoggedByteForByte()
    {
        // The slash cannot be part of a file name, so the log of this room is a_b.log.
        Join("a/b");
        QVERIFY(Say("a/b", "bob", "  hello  "));
        m_clock.AdvanceSecs(3600 + 60);
        QVERIFY(Say("a/b", "bob", " /me waves  back "));
        // The log holds plain text: the name is not escaped and a line break within a message is
        // written as it came, so one message can take two lines of the file.
        QVERIFY(Say("a/b", "<b>", "two\nlines"));
        QCOMPARE(LogOf("a_b.log"), QByteArray("[Nov 6 12:00:00 pm][bob] hello\n"
                                              "[Nov 6 1:01:00 pm] * bob waves  back\n"
                                              "[Nov 6 1:01:00 pm][<b>] two\nlines\n"));
        // Masks out Qt's "user" bits (0x0700), which describe the rights of whoever runs the test,
        // and keeps those of owner, group and others. What must remain is read and write for the
        // owner and nothing for the rest.
        const QFile::Permissions notUser(0x7077);
        QCOMPARE(QFile::permissions(LogPath("a_b.log")) & notUser, QFile::ReadOwner | QFile::WriteOwner);
        // The two paths are "Larkspur Chat Logs" and its "Rooms" folder. The canonical path
        // resolves the dots, so the folders themselves are examined.
        for (const QString& folder : {LogPath(".."), LogPath(".")})
            QCOMPARE(QFile::permissions(QFileInfo(folder).canonicalFilePath()) & notUser,
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!QDir(m_harness.m_home.path() + "/Larkspur Chat Logs/Users").exists());
    }

    // Both room names lead to a_b.log, and the lines of the two windows follow one another in it
    // in the order of arrival.
    void aWindowOfTheOtherNameLogsToTheSameFile()
    {
        Join("a/b");
        Join("a_b");
        QVERIFY(Say("a/b", "bob", "one"));
        QVERIFY(Say("a_b", "cy", "two"));
        QCOMPARE(LogOf("a_b.log"), QByteArray("[Nov 6 12:00:00 pm][bob] one\n[Nov 6 12:00:00 pm][cy] two\n"));
    }

    void nothingIsLoggedUnlessYes_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("no") << "no";
        // The setting is compared exactly, so a capital letter is enough to leave logging off.
        QTest::newRow("Yes") << "Yes";
    }

    void nothingIsLoggedUnlessYes()
    {
        QFETCH(QString, setting);
        Settings::Set("log_room_chat", setting);
        RoomForm* window = Join("lobby");
        QVERIFY(Say("lobby", "bob", "hi"));
        // Proves that the line arrived, so the missing folder below is not just the result of a
        // line that never came.
        QVERIFY(View(window)->toPlainText().contains("hi"));
        QVERIFY(!QDir(m_harness.m_home.path() + "/Larkspur Chat Logs").exists());
    }

    // A held line: not in the view, in the hidden dialog's box with its link
    // as an anchor, logged, and raising the event; it still starts the
    // conversation.
    void aLineWithAFilterWordIsHeldBack()
    {
        AddFilterWord(" Foo ");
        AddFilterWord("two words");
        // " Foo " was typed, but the stored word is trimmed and in lower case.
        QCOMPARE(d.GetType("filter_word")->HasItem(Value("foo")).IsNotNull(), true);
        Settings::Set("chat_timestamps", "activity_based");
        Join("front");
        RoomForm* window = Join("lobby");
        const Item lobby = d.GetType("room")->GetItem(Value("lobby"));
        // The event is raised for rooms with this flag, so without it the list of played sounds
        // would stay empty.
        lobby += d.GetType("room_activity_alert")->GetGlobalNullItem();
        QVERIFY(FilterWordsDialog::Obj()->isHidden());

        QVERIFY(Say("lobby", "bob", "say FOO at http://x.org/a"));
        // Not held back: the filter looks for the words with one space between them, and here
        // there are two.
        QVERIFY(Say("lobby", "bob", "two  words"));
        QVERIFY(Say("lobby", "bob", "/me has Two Words"));
        QVERIFY(Say("lobby", "bob", "/me waves"));
        QVERIFY(Say("lobby", "bob", "fine"));

        // The start line is there although the line that opened the conversation is not, and the
        // later lines do not add a second one.
        QCOMPARE(View(window)->toHtml(), Rendered({Status("Chat started Nov 6 12:00:00 pm"),
                                                   Sender("bob") + "two &nbsp;words", Status("bob waves"),
                                                   Sender("bob") + "fine"}));
        const QString box = FilteredBox()->toHtml();
        QVERIFY(box.contains("<a href=\"http://x.org/a\">"));
        QCOMPARE(FilteredBox()->toPlainText(), QString("[bob] say FOO at http://x.org/a\n* bob has Two Words"));
        QCOMPARE(LogOf("lobby.log"), QByteArray("[Nov 6 12:00:00 pm][bob] say FOO at http://x.org/a\n"
                                                "[Nov 6 12:00:00 pm][bob] two  words\n"
                                                "[Nov 6 12:00:00 pm] * bob has Two Words\n"
                                                "[Nov 6 12:00:00 pm] * bob waves\n"
                                                "[Nov 6 12:00:00 pm][bob] fine\n"));
        // Chat lines raise the event, held back or not; action lines do not.
        QCOMPARE(m_sounds.m_played, QStringList({"ding.wav", "ding.wav", "ding.wav"}));
        // The room's item stays in the store after its window is gone, so the flag would reach
        // later tests that use the same room.
        lobby.Disconnect("room_activity_alert");
    }

    void anOwnLineRaisesTheEventToo()
    {
        Join("front");
        Join("lobby");
        const Item lobby = d.GetType("room")->GetItem(Value("lobby"));
        // Without the alert flag a line makes no sound, which shows that the sound further down
        // comes from the flag.
        QVERIFY(Say("lobby", "alice", "before the alert"));
        QVERIFY(m_sounds.m_played.isEmpty());
        lobby += d.GetType("room_activity_alert")->GetGlobalNullItem();
        QVERIFY(Say("lobby", "alice", "mine"));
        QCOMPARE(m_sounds.m_played, QStringList("ding.wav"));
        lobby.Disconnect("room_activity_alert");
    }

    // The cap is measured on the view's own HTML text before the new line:
    // at exactly 250000 characters the line is appended, one more and the
    // view is cut first.
    void theViewIsCutOnlyBeyondTheCap_data()
    {
        QTest::addColumn<int>("over");
        QTest::addColumn<bool>("cut");
        QTest::newRow("at the cap") << 0 << false;
        QTest::newRow("one over") << 1 << true;
    }

    void theViewIsCutOnlyBeyondTheCap()
    {
        QFETCH(int, over);
        QFETCH(bool, cut);
        Settings::Set("chat_timestamps", "no_timestamps");
        RoomForm* window = Join("lobby");
        QTextBrowser* view = View(window);
        QVERIFY(Say("lobby", "bob", "first line"));
        std::vector<std::pair<quint32, QByteArray>> filler;
        // 40 lines of 5000 characters bring the view to somewhat over 200000. Neighbouring lines
        // use different letters, so the first paragraph left after a cut can be told from the ones
        // next to it.
        for (int n = 0; n < 40; ++n)
            filler.push_back({13, RoomSessionWire::Say("lobby", "bob", QString(5000, QChar('a' + n % 26)))});
        QVERIFY(mp_wire->Push(filler));
        const int before = view->toHtml().length();
        QVERIFY(Say("lobby", "bob", QString(100, 'x')));
        // What a line costs beyond its text: the view's growth from a line of 100 characters, less
        // those 100.
        const int perLine = view->toHtml().length() - before - 100;
        // Chosen so that the next line ends exactly at the wanted size. With a view of 210000 and
        // a cost of 200 per line, for instance, 250000 + 0 - 210000 - 200 gives 39800 characters,
        // and one more for the row that goes over.
        const int fill = 250000 + over - view->toHtml().length() - perLine;
        // Shows that the filler came close to the cap without passing it; otherwise the next line
        // could not set the size.
        QVERIFY(fill > 0 && fill < 60000);
        QVERIFY(Say("lobby", "bob", QString(fill, 'y')));
        QCOMPARE(view->toHtml().length(), 250000 + over);
        // What a cut keeps: the paragraphs after the line of the HTML text
        // in which its first 50000 characters end.
        const QString html = view->toHtml();
        // Worked out before the last line arrives, as the cut is made on this text. The first line
        // break at or after position 50000 ends the removed part, and the paragraph between it and
        // the next break is the first one kept.
        const int cutEnd = html.indexOf('\n', 50000);
        const QString firstKept = QTextDocumentFragment::fromHtml(html.mid(cutEnd + 1, html.indexOf('\n', cutEnd + 1) - cutEnd - 1)).toPlainText();
        QVERIFY(Say("lobby", "bob", "last line"));
        QCOMPARE(view->toPlainText().startsWith("[bob] first line"), !cut);
        if (cut)
            QCOMPARE(view->document()->firstBlock().text(), firstKept);
        QVERIFY(view->toPlainText().endsWith("[bob] last line"));
        // At least 50000 characters go and one short line is added, so about 200000 remain. The
        // limit of 210000 leaves room for markup that changes when the rest is set again.
        if (cut)
            QVERIFY(view->toHtml().length() < 250000 - 40000);
    }

    // A paragraph larger than what a cut leaves (more than a server line can
    // hold, so only through the box's own call): the box keeps its tail.
    void aGiantParagraphIsCutToo()
    {
        QTextBrowser* box = FilteredBox();
        box->clear();
        // This paragraph alone exceeds the cap, but the size is checked before an append, so it
        // goes in whole. The cut comes with the next message.
        FilterWordsDialog::Obj()->AddFilteredMessage("[bob] " + QString(260000, 'g') + "end");
        FilterWordsDialog::Obj()->AddFilteredMessage("[bob] after");
        QVERIFY(box->toPlainText().endsWith("gend\n[bob] after"));
        QVERIFY(box->toHtml().length() < 250000);
        box->clear();
    }

    // Lines with links, cut again and again, leave the view about the
    // formats a copy of its text needs (LinkFlood).
    void cutLinesLeaveNoFormatsBehind()
    {
        Settings::Set("chat_timestamps", "no_timestamps");
        QTextBrowser* view = View(Join("lobby"));
        // The flood supplies the texts, and the lambda wraps each as a chat line of this room.
        QVERIFY(LinkFlood::Push(*mp_wire, [](const QString& i_text) {
            return std::make_pair(quint32(13), RoomSessionWire::Say("lobby", "bob", i_text));
        }));
        LinkFlood::VerifyFormatsFollowTheText(view);
    }

    // Lines that arrive together are handled a few per event-loop turn:
    // every one shows and is logged, in order. A receiver that opens a modal
    // dialog for one of them lets no later line in while the dialog is up,
    // not even one that arrives meanwhile.
    void aBurstShowsAndLogsEveryLineInOrder_data()
    {
        QTest::addColumn<int>("dialogAt");
        QTest::newRow("no dialog") << -1;
        QTest::newRow("a dialog at line 40") << 40;
    }

    void aBurstShowsAndLogsEveryLineInOrder()
    {
        QFETCH(int, dialogAt);
        // With three steps a turn, 150 lines need many turns of the event loop, which gives a
        // wrong order or a line let in early the chance to show.
        SlicedQueue::SetStepsPerTurnForTests(3);
        Settings::Set("chat_timestamps", "no_timestamps");
        QTextBrowser* view = View(Join("lobby"));
        QByteArray burst[2];
        QStringList shown;
        QByteArray logged;
        for (int n = 0; n < 150; ++n) {
            // Both %1 are replaced by the number. The tail runs from 0 to 1800 characters; when it
            // is empty the text ends in a space, which is why the expected lines are trimmed.
            const QString text = QString("line %1 <b>&</b> http://example.org/%1 ").arg(n) + QString(n % 7 * 300, 'x');
            burst[n < 100 ? 0 : 1] += Wire::ServerFrame(13, RoomSessionWire::Say("lobby", "bob", text));
            shown << "[bob] " + text.trimmed();
            logged += "[Nov 6 12:00:00 pm][bob] " + text.trimmed().toUtf8() + "\n";
        }
        // Comes after all the other lines, so once it has been relayed the server side has gone
        // through the whole burst.
        burst[1] += Wire::ServerFrame(13, RoomSessionWire::Say(RoomSessionWire::kMarkerRoom, "m", "m"));
        const int session = m_harness.m_fake.SessionCount() - 1;
        QString lastShownInDialog;
        // Stands in for the user at the dialog: it sends the second part, lets the event loop run
        // for 300 ms and notes the last line in the view. That must still be the line that opened
        // the dialog.
        m_harness.mp_prompts->m_dialogScript = [&](QDialog&) {
            // The rest arrives while the dialog's own loop turns.
            m_harness.m_fake.SendRaw(session, burst[1]);
            QTest::qWait(300);
            lastShownInDialog = view->document()->lastBlock().text();
            return int(QDialog::Rejected);
        };
        const QString dialogLine = QString("line %1 ").arg(dialogAt);
        // Serves as the context of the connection, which therefore ends with this function, before
        // the locals used by the lambda are gone.
        QObject receiver;
        connect(gp_server, &Server::RoomChat, &receiver, [&](QString, QString, QString i_text) {
            if (i_text.startsWith(dialogLine)) {
                QMessageBox box;
                Prompts::Obj().Exec(box);
            }
        });
        QSignalSpy relayed(gp_server, &Server::RoomChat);
        m_harness.m_fake.SendRaw(session, burst[0]);
        // In the other row the dialog script sends this part.
        if (dialogAt < 0)
            m_harness.m_fake.SendRaw(session, burst[1]);
        QVERIFY(QTest::qWaitFor(
            [&] { return !relayed.isEmpty() && relayed.last().value(0).toString() == RoomSessionWire::kMarkerRoom; },
            60000));
        // The script refers to locals of this function, so it is removed before they go out of
        // scope.
        m_harness.mp_prompts->m_dialogScript = nullptr;
        QCOMPARE(view->toPlainText().split('\n'), shown);
        QCOMPARE(LogOf("lobby.log"), logged);
        QCOMPARE(lastShownInDialog, dialogAt < 0 ? QString() : shown[dialogAt]);
    }

    void aFloodOfActionLinesStaysBounded()
    {
        RoomForm* window = Join("lobby");
        for (int burst = 0; burst < 4; ++burst) {
            std::vector<std::pair<quint32, QByteArray>> flood;
            for (int n = 0; n < 25; ++n)
                flood.push_back({13, RoomSessionWire::Say("lobby", "bob", "/me " + QString(5000, 'z') +
                                                                              QString::number(burst * 25 + n))});
            QVERIFY(mp_wire->Push(flood));
        }
        // The size is checked before an append, so the view may pass the cap by one line: 5000
        // characters of text and up to 1000 for the rest.
        QVERIFY(View(window)->toHtml().length() <= 250000 + 6000);
        QVERIFY(View(window)->toPlainText().endsWith("99"));
    }

    void onlyWebLinksOpenAndTheFocusReturns()
    {
        RecordingDesktopServices desktop;
        // A widget can have the focus only in the active window, which the last check depends on.
        Tabs()->window()->activateWindow();
        RoomForm* window = Join("lobby");
        QTextBrowser* view = View(window);
        emit view->anchorClicked(QUrl("https://example.org/page"));
        // A file address must not reach the desktop, so the list below holds just the web page.
        emit view->anchorClicked(QUrl("file:///etc/passwd"));
        QCOMPARE(desktop.m_opened, QList<QUrl>({QUrl("https://example.org/page")}));
        QVERIFY(window->findChild<QLineEdit*>("chatEdit")->hasFocus());
    }

    void theEntryLineSendsAsTypedWithoutEcho()
    {
        RoomForm* window = Join("lobby");
        auto* edit = window->findChild<QLineEdit*>("chatEdit");
        // Return on an empty line sends nothing. Had it sent a frame, that would be the first one
        // compared below.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "  /me hi ");
        QTest::keyClick(edit, Qt::Key_Return);
        // Spaces alone are not an empty line: they are sent as typed, without trimming.
        QTest::keyClicks(edit, "   ");
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(mp_wire->Sync());
        QList<QByteArray> sent;
        for (const FakeServer::Frame& frame : m_harness.m_fake.FramesWithCode(13))
            sent << frame.m_fields;
        // Just the first two frames are compared, so chat frames after them do not count.
        QCOMPARE(sent.mid(0, 2), QList<QByteArray>({Wire().Str("lobby").Str("  /me hi "), Wire().Str("lobby").Str("   ")}));
        QCOMPARE(edit->text(), QString());
        // The own line appears when the server sends it back, which the fake server does not do
        // here.
        QCOMPARE(View(window)->toPlainText(), QString());
    }

    void aDroppedConnectionIsMarkedAndTheRoomEnteredAgain()
    {
        RoomForm* window = Join("lobby");
        // The clock now stands at 12:01:05, the time the disconnect line must show. The 30 s added
        // later make it 12:01:35 for the reconnect line.
        m_clock.AdvanceSecs(65);
        m_harness.m_fake.CloseAll();
        QVERIFY(QTest::qWaitFor([] { return !gp_server->IsConnected(); }, 5000));
        m_clock.AdvanceSecs(30);
        // Reconnecting is started by this tick, as the timer does not fire by itself in these
        // tests.
        FireTimer(TimerManager::Obj()->everyHalfMinute);
        QVERIFY(QTest::qWaitFor([] { return gp_server->IsConnected(); }, 5000));
        QVERIFY(m_harness.m_fake.WaitForFrames(14, 1));
        QCOMPARE(mp_wire->RequestedRooms(14), QStringList("lobby"));
        QCOMPARE(View(window)->toHtml(),
                 Rendered({Status("Disconnected at 12:01:05."), Status("Reconnected at 12:01:35.")}));
        // Logging is on, yet the connection notices are shown in the view and not written to disk.
        QVERIFY(!QDir(m_harness.m_home.path() + "/Larkspur Chat Logs").exists());
    }

    // The toggles' texts follow the room's flags whoever changes them; the
    // give-up actions are decided once, when the window is made.
    void theActionTextsFollowTheRoomsFlags()
    {
        const Item club = d.GetType("room")->GetItem(Value("club"));
        club += Flag("room_autojoin");
        club += Flag("is_member");
        RoomForm* window = Join("club");
        QCOMPARE(ActionState(window, "toggle_room_autojoin"), QString("Auto-Join [on]"));
        QCOMPARE(ActionState(window, "toggle_room_activity_alert"), QString("Activity Alert [off]"));
        // Shown, with no text of its own recorded, because the room has the is_member flag. The
        // ownership action is hidden, since is_owner is not set when the window is made.
        QCOMPARE(ActionState(window, "give_up_membership"), QString());
        QCOMPARE(ActionState(window, "give_up_ownership"), QString("hidden"));
        // The flags are changed in the store and not through the tool bar, so the new texts must
        // come from the window watching the room.
        club.Disconnect(Flag("room_autojoin"));
        club += Flag("room_activity_alert");
        club += Flag("is_owner");
        QCOMPARE(ActionState(window, "toggle_room_autojoin"), QString("Auto-Join [off]"));
        QCOMPARE(ActionState(window, "toggle_room_activity_alert"), QString("Activity Alert [on]"));
        // is_owner was set after the window was made, so the action stays hidden.
        QCOMPARE(ActionState(window, "give_up_ownership"), QString("hidden"));
        for (const char* flag : {"room_activity_alert", "is_owner", "is_member"})
            club.Disconnect(Flag(flag));
    }

    void closingTheTabLeavesTheRoomOnce()
    {
        Join("lobby");
        QTabBar* bar = Tabs()->tabBar();
        QTest::mouseClick(bar->tabButton(0, QTabBar::RightSide), Qt::LeftButton);
        // The window goes at once, without waiting for the server to confirm the leave.
        QCOMPARE(Tabs()->count(), 0);
        QVERIFY(mp_wire->Sync());
        // The list would hold "lobby" twice if closing the tab and ending the window both sent a
        // request.
        QCOMPARE(mp_wire->RequestedRooms(15), QStringList("lobby"));
    }

    void aLeaveByTheServerEndsTheWindowSilently()
    {
        // The pointer turns null when the window is destroyed, so the test can check for that
        // without touching freed memory.
        QPointer<RoomForm> window = Join("lobby");
        QVERIFY(Say("lobby", "bob", "hi"));
        QVERIFY(mp_wire->Push(15, RoomSessionWire::Left("lobby")));
        QVERIFY(window.isNull());
        QCOMPARE(Tabs()->count(), 0);
        QVERIFY(Join("lobby"));
        QVERIFY(mp_wire->Sync());
        // The server had already ended the stay, so neither the closing window nor the new entry
        // may send a leave request; a late one would take the user out of the room just joined.
        QCOMPARE(mp_wire->RequestedRooms(15), QStringList());
        QCOMPARE(Tabs()->count(), 1);
    }
};

QTEST_MAIN(TestRoomForm)
#include "tst_roomform.moc"
