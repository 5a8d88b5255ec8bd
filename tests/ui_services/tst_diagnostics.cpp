/*
 * Feeds log calls, user flags and tool bar signals to a real Diagnostics form and checks the
 * result in its pages and tree, in the store and on disk. A temporary HOME and a fake clock make
 * the files and time stamps predictable. The parts depend on each other in order: store types
 * first, then the saver, the tool bar and the form, and they are torn down the other way round.
 * The settings show_diagnostics and user_level_logging, switched inside the tests, decide how far
 * a log line gets.
 */
#include "support/FakeClock.h"
#include "support/FakePrompts.h"
#include "store/Data.h"
#include "store/DataSaver.h"
#include "store/Log.h"
#include "store/Settings.h"
#include "store/TextDate.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/DiagnosticsForm.h"

#include <QFileDialog>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace {

// The run uses a German desktop locale: time stamps must not follow it.
const bool germanDesktop = [] {
    // This runs during static initialisation, before main() creates the application and Qt picks
    // up the locale. Set in init(), it would come too late.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    return true;
}();

Item User(const QString& i_name)
{
    return d.GetType("user")->GetItem(i_name);
}

// A flag is a relation to the one null item of its type: adding that item to a user turns the flag
// on, removing it turns it off.
Item Flag(const char* i_type)
{
    return d.GetType(i_type)->GetGlobalNullItem();
}

} // namespace

// The Diagnostics view as the sink of the log: pages, records, files,
// tracked users and the data dump.
class TestDiagnostics : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mp_home;
    std::unique_ptr<FakeClock> mp_clock;
    std::unique_ptr<DataSaver> mp_saver;
    std::unique_ptr<ActionSetToolBar> mp_bar;
    std::unique_ptr<DiagnosticsForm> mp_form;
    // Taken from the fake clock once per test; the expected lines rely on that clock standing
    // still.
    QString m_stamp;

    QTabWidget* Pages() const { return mp_form->findChild<QTabWidget*>("logTabWidget"); }
    QTreeWidget* Tracked() const { return mp_form->findChild<QTreeWidget*>("trackedUsersTree"); }

    QStringList PageTitles() const
    {
        QStringList titles;
        for (int index = 0; index < Pages()->count(); ++index)
            titles << Pages()->tabText(index);
        return titles;
    }

    QStringList PageLines(int i_index) const
    {
        // The cast is unchecked, so the pages must stay QTextBrowsers. A page without text gives
        // one empty line, not an empty list.
        return static_cast<QTextBrowser*>(Pages()->widget(i_index))->toPlainText().split('\n');
    }

    QString FileText(const QString& i_area) const
    {
        QFile file(LogFolder() + "/" + i_area + ".log");
        // A missing file and an empty one both give an empty string; a test that cares about
        // absence has to ask QFile::exists().
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    QStringList TrackedRows() const
    {
        QStringList rows;
        for (int index = 0; index < Tracked()->topLevelItemCount(); ++index)
            rows << Tracked()->topLevelItem(index)->text(0) + "|" + Tracked()->topLevelItem(index)->text(1);
        return rows;
    }

private slots:
    void init()
    {
        mp_form.reset();
        mp_bar.reset();
        mp_saver.reset();
        d.Reset();
        mp_home = std::make_unique<QTemporaryDir>();
        // Must precede the saver and the form, so that nothing they place below HOME lands in the
        // real home folder.
        qputenv("HOME", mp_home->path().toUtf8());
        mp_clock = std::make_unique<FakeClock>();
        m_stamp = ToTextDate(mp_clock->CurrentDateTime());
        Settings::DeclareTypes();
        mp_saver = std::make_unique<DataSaver>();
        // The user and room types and both flags have to exist before the form is initialised, as
        // the form follows tracking and presence.
        Type* user = d.NewType("user", Primary, false, true);
        d.NewType("room", Primary, false, true);
        user->RelateToType(d.NewType("is_tracked", Tertiary, true, true), Many, One, false);
        user->RelateToType(d.NewType("is_online", Tertiary, true, true), Many, One, false);
        // Comes before the form, which registers itself and its dump action with the tool bar
        // types.
        mp_bar = std::make_unique<ActionSetToolBar>();
        mp_bar->Init();
        mp_form = std::make_unique<DiagnosticsForm>();
        mp_form->Init();
        // Users are the one loggable type here; rooms are left out on purpose so that a test can
        // log one without getting a record.
        mp_form->RegisterLoggableItemType("user");
    }

    void cleanup()
    {
        mp_form.reset();
        mp_bar.reset();
        mp_saver.reset();
        mp_clock.reset();
        d.Reset();
    }

    void nothingIsRecordedWhileDiagnosticsAreOff()
    {
        Settings::Set("user_level_logging", "yes");
        // Logged once with show_diagnostics untouched and once with it at "no". Filing is on both
        // times and must not be enough by itself.
        Log("Server", 1, "hello", User("ann"));
        Settings::Set("show_diagnostics", "no");
        Log("Server", 1, "hello", User("ann"));
        QCOMPARE(Pages()->count(), 0);
        QCOMPARE(d.GetType("log")->ItemCount(), size_t(0));
        QCOMPARE(d.GetType("item_log")->ItemCount(), size_t(0));
        QVERIFY(!QFile::exists(LogFolder() + "/Server.log"));
    }

    void linesGoToOnePagePerAreaInOrderOfFirstUse()
    {
        Settings::Set("show_diagnostics", "yes");
        Log("Transfer Queue", 1, "one");
        Log("Peer Messenger", 2, "two");
        Log("Transfer Queue", 3, "three");
        QCOMPARE(PageTitles(), QStringList({"Transfer Queue", "Peer Messenger"}));
        // The level sets the indent after the stamp: one space for level 1 and three more per
        // further level, so level 2 has 4 and level 3 has 7.
        QCOMPARE(PageLines(0), QStringList({"[" + m_stamp + "] one", "[" + m_stamp + "]       three"}));
        QCOMPARE(PageLines(1), QStringList({"[" + m_stamp + "]    two"}));
        // The weekday is what tells the languages apart: German would start with "Mi", while "Nov"
        // is the same in both.
        QVERIFY(!m_stamp.contains("Mär") && m_stamp.startsWith("Wed Nov 6"));
    }

    void markupFromPeersShowsLiterally()
    {
        Settings::Set("show_diagnostics", "yes");
        // A tag, a link and an entity: read as HTML, the tags would vanish and "&amp;" would
        // shrink to "&", so the plain text would differ.
        const QString text = "<b>bold</b> <a href=\"file:///etc/passwd\">x</a> &amp;";
        Log("Peer Messenger", 1, text);
        auto* page = static_cast<QTextBrowser*>(Pages()->widget(0));
        QCOMPARE(page->toPlainText(), "[" + m_stamp + "] " + text);
        // With both switched off, a click on a link neither loads it into the page nor hands it to
        // the desktop.
        QVERIFY(!page->openLinks());
        QVERIFY(!page->openExternalLinks());
    }

    void filingMakesRecordsAndFilesWithOneHeaderPerArea()
    {
        Settings::Set("show_diagnostics", "yes");
        // Filing is still off, so this line makes the page but must not turn up in the file later.
        Log("Early", 1, "before filing");
        Settings::Set("user_level_logging", "yes");
        QFileInfo folder(LogFolder());
        QVERIFY(folder.isDir());
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(LogFolder()).constData(), &status), 0);
        // The mask drops the file type bits. The log folder is for its owner alone.
        QCOMPARE(status.st_mode & 0777, mode_t(0700));

        const Item ann = User("ann");
        Log("Early", 1, "after filing", ann);
        // An empty item: the line goes to page and file but makes no record.
        Log("Server", 2, "first", Item());
        Log("Server", 3, "second", ann);
        Log("Rooms", 1, "a room", d.GetType("room")->GetItem("lobby"));

        // No header here, since the area was already in use before filing began. "Server" is first
        // used afterwards and gets one, above its first line and not repeated for the second.
        QCOMPARE(FileText("Early"), "[" + m_stamp + "] after filing\n");
        QCOMPARE(FileText("Server"), "* Logging started at " + m_stamp + "\n[" + m_stamp + "]    first\n[" + m_stamp +
                                         "]       second\n");
        // Of the four lines logged while filing, just the two about ann count: one has no item and
        // one is about a room.
        QCOMPARE(d.GetType("item_log")->ItemCount(), size_t(2));
        const ItemList records = ann.GetItems("item_log").SortNumericBy("log_order", true);
        QStringList seen;
        for (const Item& record : records)
            seen << record["log_order"].AsString() + "|" + record["log_area"].AsString() + "|" +
                        record["log_level"].AsString() + "|" + record["log_text"].AsString() + "|" +
                        record["log_time"].AsString();
        // The order number counts records, not lines: "first" was logged between these two and
        // took no number, so they are 0 and 1.
        QCOMPARE(seen, QStringList({"0|Early|1|after filing|" + m_stamp, "1|Server|3|second|" + m_stamp}));
        QCOMPARE(PageTitles(), QStringList({"Early", "Server", "Rooms"}));
    }

    void trackedUsersFollowTrackingAndPresence()
    {
        const Item ann = User("ann");
        const Item bob = User("bob");
        // Online before being tracked, so the new row has to read the presence that already holds.
        ann += Flag("is_online");
        ann += Flag("is_tracked");
        bob += Flag("is_tracked");
        QCOMPARE(TrackedRows(), QStringList({"ann|Online", "bob|Offline"}));
        ann -= Flag("is_tracked");
        // Ann has no row any more; her presence change must neither fail nor bring one back.
        ann -= Flag("is_online");
        QCOMPARE(TrackedRows(), QStringList({"bob|Offline"}));
        ann += Flag("is_tracked");
        bob += Flag("is_online");
        // Bob's row changes in place, while ann, tracked anew, goes to the end.
        QCOMPARE(TrackedRows(), QStringList({"bob|Online", "ann|Offline"}));
        bob -= Flag("is_tracked");
        bob -= Flag("is_online");
        QCOMPARE(TrackedRows(), QStringList({"ann|Offline"}));
        QCOMPARE(d.GetType("track_user_node")->ItemCount(), size_t(1));
    }

    void dumpData_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("cancelled") << false << "dump.bin" << QStringList();
        QTest::newRow("written") << true << "dump.bin"
                                 << QStringList("Data Dump Succeeded|Client data successfully dumped to file.");
        // The folder is not created on the way, so writing fails and the user gets the error text.
        QTest::newRow("folder missing") << true << "missing/dump.bin"
                                        << QStringList("Data Dump Failed|Error dumping client data to file.");
    }

    void dumpData()
    {
        QFETCH(bool, accept);
        QFETCH(QString, file);
        QFETCH(QStringList, messages);
        FakePrompts prompts;
        const QString path = mp_home->path() + "/" + file;
        // Plays the user: it picks the path in the file dialog and closes it with the answer of
        // the row. The unchecked cast holds as long as the dump opens no other kind of dialog.
        prompts.m_dialogScript = [&](QDialog& io_dialog) {
            auto& dialog = static_cast<QFileDialog&>(io_dialog);
            dialog.selectFile(path);
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        };
        // The signal reaches all listeners of the bar, so the form must ignore a foreign action id
        // as well as its own id sent for another widget.
        emit mp_bar->ActionTriggered(mp_form.get(), "other_action");
        emit mp_bar->ActionTriggered(nullptr, "dump_data");
        QCOMPARE(prompts.m_records.size(), 0);
        emit mp_bar->ActionTriggered(mp_form.get(), "dump_data");
        QStringList shown;
        for (const FakePrompts::Record& record : prompts.m_records) {
            // Other recorded prompts are skipped, so just the closing message is compared.
            if (record.m_kind == FakePrompts::Kind::Information)
                shown << record.m_title + "|" + record.m_text;
        }
        QCOMPARE(shown, messages);
        // True for the "written" row alone: "cancelled" fails on accept, and "folder missing" on
        // the slash in its name.
        QCOMPARE(QFile::exists(path), accept && !file.contains('/'));
    }

    void dumpDataIsOfferedWhileTheViewHasTheFocus()
    {
        // The key is the form's address as a QObject pointer; the cast gives the lookup the same
        // pointer type.
        QCOMPARE(d.GetType("toolbar_action_widget")->HasItem(Value(static_cast<QObject*>(mp_form.get())))
                     ["toolbar_action_set"].AsString(),
                 QString("diagnostics"));
        const Item action = d.GetType("toolbar_action_set")->HasItem("diagnostics")["toolbar_action"];
        QCOMPARE(action["toolbar_action_id"].AsString(), QString("dump_data"));
        QCOMPARE(action["toolbar_action_text"].AsString(), QString("Dump Data"));
        QCOMPARE(action["toolbar_action_icon"].AsString(), QString(":/icons/info_icon"));
        // Dumping does not depend on a list row, so the action must work without a selection.
        QVERIFY(!action.IsConnected("needs_list_selection"));
    }

    void formLeavesNoDanglingPagesBehind()
    {
        Settings::Set("show_diagnostics", "yes");
        Log("Server", 1, "x");
        User("ann") += Flag("is_tracked");
        // A page and a tree row exist at this point. Their items hold on to widgets of the form
        // and have to leave the store with it.
        mp_form.reset();
        QCOMPARE(d.GetType("log_widget")->ItemCount(), size_t(0));
        QCOMPARE(d.GetType("track_user_node")->ItemCount(), size_t(0));
        // With the form gone, logging and untracking must not touch its deleted widgets. There is
        // nothing to compare; getting through both calls is the test.
        Log("Server", 1, "no view: dropped");
        User("ann") -= Flag("is_tracked");
    }
};

QTEST_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
