/*
 * Follows a Log call to the places its line can end: the installed sink, item_log records tied to
 * an item, and one file per area under LogFolder. A fixed clock and a recording sink serve the
 * whole run, which makes every stamp predictable, and HOME points at a temporary directory. Tests
 * switch output through the show_diagnostics and user_level_logging settings, call Log, then
 * compare sink lines, record attributes and file text. The store, sink contents, order counter and
 * log folder outlast a test, so init puts each back to its starting state.
 */
#include "store/Clock.h"
#include "store/Data.h"
#include "store/Log.h"
#include "store/LogSink.h"
#include "store/Settings.h"
#include "store/TextDate.h"

#include <QtTest>
#include <cstdlib>

namespace {

// The whole run uses a German desktop locale, so a time stamp written in the
// desktop's language would show here.
const bool germanDesktop = [] {
    // Runs while globals are initialized, before main creates the application, so the locale is in
    // place before Qt is used. LC_ALL overrides the other locale variables, and the 1 replaces a
    // value that is already set.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    return true;
}();

// A clock that stands still. Both readings derive from m_now, so they can't disagree.
class FixedClock : public Clock {
public:
    QDateTime m_now = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
    QDateTime CurrentDateTime() const override { return m_now; }
    qint64 CurrentMSecsSinceEpoch() const override { return m_now.toMSecsSinceEpoch(); }
};

// Records the lines a view would show; the first line of an area opens its page.
class RecordingSink : public LogSink {
public:
    QStringList m_lines;
    QSet<QString> m_areas;
    // Returns true only for the first line of an area. Log's file header follows this answer:
    // userLevelLogging expects no header in a file whose page was opened earlier.
    bool AppendLine(const QString& i_area, const QString& i_line) override
    {
        m_lines << i_area + "|" + i_line;
        if (m_areas.contains(i_area))
            return false;
        m_areas.insert(i_area);
        return true;
    }
};

} // namespace

// The log function: switches, line format, item records and log files.
class TestLog : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // The clock and sink are installed by address, so cleanupTestCase uninstalls them while this
    // object still exists.
    FixedClock m_clock;
    RecordingSink m_sink;
    // m_now of FixedClock in English text form, with no leading zero on the day.
    const QString m_stamp = QStringLiteral("Tue Mar 5 07:08:09 2024");

    // A file that can't be opened reads as an empty string. Latin-1 decoding maps each byte to one
    // character, so text written in another encoding would show up in the comparison.
    QString FileText(const QString& i_area) const
    {
        QFile file(LogFolder() + "/" + i_area + ".log");
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    // Adds up the items of every type, so a record or attribute value that Log leaves behind shows
    // as a higher total. Settings are kept in the store too, so tests take the "before" figure
    // after setting them.
    size_t ItemTotal() const
    {
        Data::TypeMap types;
        d.GetTypes(types);
        size_t total = 0;
        for (const auto& entry : types)
            total += entry.second->ItemCount();
        return total;
    }

    // The types the Diagnostics view declares for records, with "user" taking them.
    static void DeclareRecordTypes()
    {
        // Needs "user" to exist already, which init sees to.
        Type* record = d.NewType("item_log", Primary, true, true);
        // Many records may share one time, area, level or text, while each record has a single
        // value of each.
        for (const char* name : {"log_time", "log_area", "log_level", "log_text"})
            record->RelateToType(d.NewType(name, Tertiary, false, true), Many, One, false);
        // One to one: an order number belongs to a single record.
        record->RelateToType(d.NewType("log_order", Tertiary, false, true), One, One, false);
        // Only "user" is related to records. "room" is left out on purpose of the "item takes no
        // records" row, which needs an item that can't hold one.
        d.GetType("user")->RelateToType(record, One, Many, false);
    }

    static QString Attribute(const Item& i_record, const char* i_type) { return i_record[i_type].AsString(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set before the first call to LogFolder in this run, with the path in the encoding the
        // file system uses.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        Clock::Install(&m_clock);
        InstallLogSink(&m_sink);
    }

    void init()
    {
        d.Reset();
        Settings::DeclareTypes();
        d.NewType("user", Primary, false, true);
        d.NewType("room", Primary, false, true);
        m_sink.m_lines.clear();
        m_sink.m_areas.clear();
        // Restarts numbering, so the first record of a test has order 0, as userLevelLogging
        // expects.
        ResetLogOrder();
        // Tests that file lines create the folder again with mkpath.
        QDir(LogFolder()).removeRecursively();
    }

    void cleanupTestCase()
    {
        InstallLogSink(nullptr);
        Clock::Install(nullptr);
        d.Reset();
    }

    void indentByLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("spaces");
        // The indent is three spaces for each level above 1 and never negative: level 3 gives (3 -
        // 1) * 3 = 6, and -2 gives 0.
        QTest::newRow("negative") << -2 << 0;
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("2") << 2 << 3;
        QTest::newRow("3") << 3 << 6;
    }
    void indentByLevel()
    {
        QFETCH(int, level);
        QFETCH(int, spaces);
        Settings::Set("show_diagnostics", "yes");
        Log("Server", level, "Connected.");
        QCOMPARE(m_sink.m_lines, QStringList("Server|[" + m_stamp + "] " + QString(spaces, ' ') + "Connected."));
    }

    // The stamp is English under a German desktop and reads back.
    void timeStampIgnoresDesktopLocale()
    {
        QVERIFY(germanDesktop);
        const QDateTime time = m_clock.m_now;
        // Without this check the test could pass under an English desktop, where it would prove
        // nothing.
        QVERIFY2(time.toString(Qt::TextDate) != m_stamp, "the desktop locale did not take effect");
        QCOMPARE(ToTextDate(time), m_stamp);
        QCOMPARE(FromTextDate(m_stamp), time);
    }

    // Off, in any of its forms, leaves no trace: no line, no item, no file.
    void offLeavesNoTrace_data()
    {
        QTest::addColumn<QString>("showDiagnostics");
        QTest::addColumn<bool>("installSink");
        // A null string means the setting is never written, which differs from storing "no".
        QTest::newRow("setting absent") << QString() << true;
        QTest::newRow("setting no") << "no" << true;
        QTest::newRow("no sink") << "yes" << false;
    }
    void offLeavesNoTrace()
    {
        QFETCH(QString, showDiagnostics);
        QFETCH(bool, installSink);
        DeclareRecordTypes();
        // With the folder in place, a missing file can't be put down to a missing folder.
        QVERIFY(QDir().mkpath(LogFolder()));
        Settings::Set("user_level_logging", "yes");
        if (!showDiagnostics.isNull())
            Settings::Set("show_diagnostics", showDiagnostics);
        // Creating the user adds an item, so it has to happen before the count is taken.
        const Item user("user", "ann");
        const size_t before = ItemTotal();
        InstallLogSink(installSink ? &m_sink : nullptr);
        Log("Server", 1, "Logged in.", user);
        // Puts the sink back for the tests that follow, since init doesn't install it.
        InstallLogSink(&m_sink);
        QVERIFY(m_sink.m_lines.isEmpty());
        QCOMPARE(ItemTotal(), before);
        QVERIFY(QDir(LogFolder()).isEmpty());
    }

    // Filing: records for items, one file per area with its header once, Latin-1.
    void userLevelLogging()
    {
        DeclareRecordTypes();
        QVERIFY(QDir().mkpath(LogFolder()));
        Settings::Set("show_diagnostics", "yes");
        Log("Server", 1, "before filing"); // opens the page while filing is off
        Settings::Set("user_level_logging", "yes");
        const Item ann("user", "ann");
        // U+00E9 exists in Latin-1 and U+4E2D does not, so the file shows "?" for the second one
        // while the sink and the record keep both.
        Log("Peers", 2, QString::fromUtf8("ann sent \u00e9\u4e2d"), ann);
        Log("Peers", 1, "no item");
        Log("Server", 3, "second", ann);

        // The page of "Peers" opens while filing is on, so its file starts with the header. The
        // line without an item is filed as well.
        QCOMPARE(FileText("Peers"), "* Logging started at " + m_stamp + "\n[" + m_stamp + "]    ann sent \u00e9?\n[" +
                                        m_stamp + "] no item\n");
        // The page of "Server" was opened by the line before filing, so no header follows. Level 3
        // gives six spaces after the usual one.
        QCOMPARE(FileText("Server"), "[" + m_stamp + "]       second\n");
        QCOMPARE(m_sink.m_lines.at(1), QString::fromUtf8("Peers|[%1]    ann sent \u00e9\u4e2d").arg(m_stamp));

        // Only the two calls that passed ann while filing was on made records. Their orders are 0
        // and 1 although "no item" was logged between them, so a line without a record uses up no
        // number.
        const ItemList records = ann.GetItems("item_log").SortNumericBy("log_order", true);
        QCOMPARE(int(records.size()), 2);
        const Item first = records.front();
        const Item second = records.back();
        QCOMPARE(Attribute(first, "log_text"), QString::fromUtf8("ann sent \u00e9\u4e2d"));
        QCOMPARE(Attribute(first, "log_area"), QString("Peers"));
        QCOMPARE(Attribute(first, "log_level"), QString("2"));
        QCOMPARE(Attribute(first, "log_time"), m_stamp);
        QCOMPARE(Attribute(first, "log_order"), QString("0"));
        QCOMPARE(Attribute(second, "log_order"), QString("1"));
        QCOMPARE(int(d.GetType("item_log")->ItemCount()), 2);
    }

    // Without the record types, or for an item that takes no records, the line
    // is still shown and filed, and nothing throws.
    void recordsNeedDeclaredTypes_data()
    {
        QTest::addColumn<bool>("declareRecords");
        QTest::addColumn<QString>("itemType");
        QTest::newRow("record types missing") << false << "user";
        QTest::newRow("item takes no records") << true << "room";
    }
    void recordsNeedDeclaredTypes()
    {
        QFETCH(bool, declareRecords);
        QFETCH(QString, itemType);
        if (declareRecords)
            DeclareRecordTypes();
        QVERIFY(QDir().mkpath(LogFolder()));
        Settings::Set("show_diagnostics", "yes");
        Settings::Set("user_level_logging", "yes");
        const Item item(itemType.toLatin1(), "x");
        // Taken after the item itself is created, so an equal total means that Log added neither a
        // record nor loose attribute values.
        const size_t before = ItemTotal();
        Log("Server", 1, "line", item);
        QCOMPARE(m_sink.m_lines.size(), 1);
        QCOMPARE(ItemTotal(), before);
        QVERIFY(FileText("Server").endsWith("] line\n"));
    }

    void settingsTypesMissingIsOff()
    {
        // Drops even the types that hold settings, so Log must treat a setting it can't look up as
        // off.
        d.Reset();
        Log("Server", 1, "line");
        QVERIFY(m_sink.m_lines.isEmpty());
    }

    // Every text reaches the page, the record and the file as passed, even
    // where it holds the stored password: a short password would otherwise
    // garble every line and show where it occurs.
    void textsAreWrittenAsPassed_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        QTest::newRow("one-letter password") << "e" << "Data loaded successfully.";
        QTest::newRow("password as a word") << "load" << "Data load took 3 ms";
        QTest::newRow("no password") << "" << "Attempting connection on port 2242";
    }

    void textsAreWrittenAsPassed()
    {
        QFETCH(QString, password);
        QFETCH(QString, text);
        DeclareRecordTypes();
        QVERIFY(QDir().mkpath(LogFolder()));
        Settings::Set("show_diagnostics", "yes");
        Settings::Set("user_level_logging", "yes");
        Settings::Set("password", password);
        const Item ann("user", "ann");
        Log("Configuration Data", 1, text, ann);
        // value() returns an empty string for an index out of range, so an empty list fails the
        // comparison instead of asserting.
        QCOMPARE(m_sink.m_lines.value(m_sink.m_lines.size() - 1), "Configuration Data|[" + m_stamp + "] " + text);
        // ann has just one record here, so indexing by type name reaches it directly.
        QCOMPARE(Attribute(ann["item_log"], "log_text"), text);
        QVERIFY(FileText("Configuration Data").endsWith("] " + text + "\n"));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
