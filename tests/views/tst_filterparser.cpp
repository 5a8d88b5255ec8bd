/*
 * Checks how a filter string is split into words, excluded words and attribute terms, and how the
 * result is matched against a text and a file item. The result codes, as the rows show, are 0 for
 * a match, 1 when a wanted word is missing and 2 when an excluded word or an attribute limit
 * rejects. The table tests build a fresh parser and file per row, while the two-stage test hands a
 * second parser from the folder check to the file checks. The file items live in the global store,
 * so their types must be declared before the first row runs.
 */
#include "store/Data.h"
#include "views/search/FilterParser.h"

#include <QtTest>

namespace {

// A file item with the attributes given as "bitrate=320 mode=vbr size=5";
// "-" for no file item at all.
Item MakeFile(const QString& i_attributes)
{
    // A null item is not the same as a file without attributes: with "-" the attribute terms are
    // not tested at all, while "size=5" still fails "mbr:1" because the bitrate is absent.
    if (i_attributes == "-")
        return Item();
    const Item file = d.GetType("search_result")->NewItem();
    // Maps the short keys of the test rows to store type names. A key outside this map would give
    // a null type name, so a new attribute needs an entry here and a type in initTestCase.
    static const QMap<QString, const char*> kTypes{{"bitrate", "bitrate"}, {"mode", "bitrate_mode"}, {"size", "file_size"}};
    for (const QString& pair : i_attributes.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = pair.split('=');
        // Each pair must contain "=", since parts[1] is read unchecked. "mode=vbr" links the file
        // to the bitrate_mode item with value "vbr".
        file.Connect(d.GetType(kTypes.value(parts[0]))->GetItem(Value(parts[1])));
    }
    return file;
}

// One-stage matching: the null second argument means no parser receives the leftover words.
int Match(const QString& i_filter, const QString& i_text, const QString& i_file)
{
    FilterParser filter;
    filter.Parse(i_filter);
    return filter.IsMatching(i_text, nullptr, MakeFile(i_file));
}

} // namespace

// The filter language: words, excluded words and attribute terms, matched
// one stage and two stages.
class TestFilterParser : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. The search_result type comes first because each attribute type
    // is related to it as soon as it is declared.
    void initTestCase()
    {
        d.NewType("search_result", Secondary, true, true);
        for (const char* type : {"bitrate", "bitrate_mode", "file_size"}) {
            d.NewType(type, Tertiary, false, true);
            d.GetType("search_result")->RelateToType(d.GetType(type), Many, One, false);
        }
    }

    void matching_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("expected");
        const QString mp3 = "bitrate=192 mode=cbr size=5000000";
        QTest::newRow("empty filter") << "" << "anything" << mp3 << 0;
        QTest::newRow("empty filter, negative size and bitrate") << "" << "anything"
                                                                << "bitrate=-1 size=-5" << 0;
        // Without an attribute term no limit applies, so even negative values pass; an explicit
        // "mbr:" sets a limit of 0, which -1 fails.
        QTest::newRow("words only, negative size and bitrate") << "any -else" << "anything"
                                                               << "bitrate=-320 size=-1" << 0;
        QTest::newRow("isvbr ignores negative bitrate") << "isvbr" << "song" << "bitrate=-1 mode=vbr" << 0;
        QTest::newRow("mbr: fails negative bitrate") << "mbr:" << "song" << "bitrate=-1" << 2;
        QTest::newRow("mfs:0 fails negative size") << "mfs:0" << "song" << "size=-1" << 2;
        QTest::newRow("only spaces") << "   " << "anything" << "-" << 0;
        QTest::newRow("word anywhere, any case") << "rock" << "Music/Rocket.mp3" << "-" << 0;
        QTest::newRow("missing word") << "rock live" << "rock.mp3" << "-" << 1;
        // Only spaces separate words, so the tab makes one word that the text with a space does
        // not contain.
        QTest::newRow("tab stays inside a word") << "rock\tlive" << "rock live" << "-" << 1;
        QTest::newRow("duplicate words") << "rock rock" << "rock" << "-" << 0;
        QTest::newRow("excluded word") << "rock -live" << "rock LIVE.mp3" << "-" << 2;
        QTest::newRow("lone dash ignored") << "-" << "a-b" << "-" << 0;
        QTest::newRow("dash isvbr excludes the word") << "-isvbr" << "song isvbr.mp3" << mp3 << 2;
        QTest::newRow("dash isvbr is no term") << "-isvbr" << "song.mp3" << mp3 << 0;
        // Only the first dash marks exclusion; the word excluded is "-x", found in "a-x" but not
        // in "ax".
        QTest::newRow("two dashes exclude dash word") << "--x" << "a-x" << "-" << 2;
        QTest::newRow("two dashes keep plain word") << "--x" << "ax" << "-" << 0;
        QTest::newRow("MBR: in capitals is a word") << "MBR:5" << "song" << mp3 << 1;
        // Terms are case-sensitive but words are not. The file is cbr, so reading "Isvbr" as the
        // term would give 2 instead of 0.
        QTest::newRow("Isvbr is a word") << "Isvbr" << "isvbr" << mp3 << 0;
        QTest::newRow("prefix not at start") << "xmbr:5" << "song" << mp3 << 1;
        QTest::newRow("mbr: alone is 0") << "mbr:" << "song" << "size=0" << 0;
        QTest::newRow("mbr:abc is 0") << "mbr:abc" << "song" << "size=0" << 0;
        QTest::newRow("mfs:1.5 is 0") << "mfs:1.5" << "song" << "size=1" << 0;
        // The size limit counts in units of 1,000,000 bytes: 10 means 10,000,000, so 9,999,999 is
        // one byte short.
        QTest::newRow("mfs:10 rejects 9999999") << "mfs:10" << "song" << "size=9999999" << 2;
        QTest::newRow("mfs:10 accepts 10000000") << "mfs:10" << "song" << "size=10000000" << 0;
        QTest::newRow("minfilesize long form") << "minfilesize:10" << "song" << "size=9999999" << 2;
        QTest::newRow("mbr negative lets all pass") << "mbr:-5" << "song" << "size=1" << 0;
        QTest::newRow("mfs negative lets all pass") << "mfs:-5" << "song" << "size=0" << 0;
        QTest::newRow("mbr +320 passes 320") << "minbitrate:+320" << "song" << "bitrate=320" << 0;
        // The number does not fit in 32 bits and becomes 0, which a file without a bitrate passes.
        QTest::newRow("mbr overflow is 0") << "mbr:99999999999" << "song" << "size=1" << 0;
        // Multiplying this limit by 1,000,000 would overflow 64 bits. Clamped to the largest
        // value, it still rejects a size one below that; a wrapped limit could let it pass.
        QTest::newRow("mfs overflow is clamped") << "mfs:9223372036854775807" << "song" << "size=9223372036854775806"
                                                 << 2;
        QTest::newRow("isvbr on vbr") << "isvbr" << "song" << "mode=vbr" << 0;
        QTest::newRow("isvbr on cbr") << "isvbr" << "song" << mp3 << 2;
        QTest::newRow("isvbr and iscbr reject all") << "isvbr iscbr" << "song" << "mode=vbr" << 2;
        QTest::newRow("no bitrate fails mbr:1") << "mbr:1" << "song" << "size=5" << 2;
        QTest::newRow("no bitrate passes mbr:0") << "mbr:0" << "song" << "size=5" << 0;
        QTest::newRow("no mode fails isvbr") << "isvbr" << "song" << "size=5" << 2;
        QTest::newRow("no mode fails iscbr") << "iscbr" << "song" << "size=5" << 2;
        // 256 would satisfy 128 but not 320, so 2 shows the first term does not win.
        QTest::newRow("later mbr wins") << "mbr:128 mbr:320" << "song" << "bitrate=256" << 2;
        QTest::newRow("attributes untested without file") << "mbr:320 isvbr" << "song" << "-" << 0;
        QTest::newRow("attribute fails before words") << "mbr:320 song" << "song" << "bitrate=128" << 2;
    }

    void matching()
    {
        QFETCH(QString, filter);
        QFETCH(QString, text);
        QFETCH(QString, file);
        QFETCH(int, expected);
        QCOMPARE(Match(filter, text, file), expected);
    }

    void termFlags_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("hasAttributes");
        QTest::addColumn<int>("minFiles");
        QTest::newRow("words only") << "rock live" << false << 0;
        QTest::newRow("mfif alone") << "mfif:" << false << 0;
        QTest::newRow("mfif number") << "mfif:3" << false << 3;
        QTest::newRow("long form, later wins") << "minfilesinfolder:8 mfif:2" << false << 2;
        // The flag records that a term was given, not that its limit is above 0; mfif never sets
        // it.
        QTest::newRow("mbr: sets attributes") << "mbr:" << true << 0;
        QTest::newRow("iscbr") << "iscbr mfif:4" << true << 4;
        QTest::newRow("excluded isvbr") << "-isvbr" << false << 0;
    }

    void termFlags()
    {
        QFETCH(QString, filter);
        FilterParser parser;
        parser.Parse(filter);
        // QTEST compares with the named column of the current row, so those two columns need no
        // QFETCH.
        QTEST(parser.HasAttributes(), "hasAttributes");
        QTEST(parser.MinFilesInFolder(), "minFiles");
    }

    // A folder, then its files against what the folder left over.
    void twoStages()
    {
        FilterParser filter;
        filter.Parse("rock live mfif:2 mbr:192");
        FilterParser residual;
        // Starts with an old word on purpose: were it not replaced, the file checks below would
        // miss "stale" and return 1.
        residual.Parse("stale");
        // The folder supplies "rock" but not "live", hence 1, and only "live" is left over. The
        // null item leaves mbr:192 untested here; it passes on to the files with mfif:2.
        QCOMPARE(filter.IsMatching("music/Rock", &residual, Item()), 1);
        QVERIFY(residual.HasAttributes());
        QCOMPARE(residual.MinFilesInFolder(), 2);
        QCOMPARE(residual.IsMatching("Live at home.mp3", nullptr, MakeFile("bitrate=192")), 0);
        QCOMPARE(residual.IsMatching("Live at home.mp3", nullptr, MakeFile("bitrate=128")), 2);
        // 320 meets the limit of 192, so the missing "live" alone decides the result.
        QCOMPARE(residual.IsMatching("studio.mp3", nullptr, MakeFile("bitrate=320")), 1);
        // Every word in the folder: nothing is left to match below.
        QCOMPARE(filter.IsMatching("rock/live", &residual, Item()), 0);
        QCOMPARE(residual.IsMatching("anything", nullptr, Item()), 0);

        FilterParser excluding;
        excluding.Parse("rock -bootleg");
        QCOMPARE(excluding.IsMatching("rock bootleg", &residual, Item()), 2);
        QCOMPARE(excluding.IsMatching("rock", &residual, Item()), 0);
        // Excluded words stay in the leftover even when the folder passed, so a file can still be
        // rejected by one.
        QCOMPARE(residual.IsMatching("Bootleg.mp3", nullptr, Item()), 2);
    }
};

QTEST_MAIN(TestFilterParser)
#include "tst_filterparser.moc"
