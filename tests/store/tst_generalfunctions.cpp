/*
 * Checks the text and path helpers, GetBit() and the decoding of byte strings, mostly through
 * tables of rows. QtTest runs a data function before init(), so the helper rows compute their
 * results while the table is built, and helpers() merely compares two strings. The decoding tests
 * make their calls in the test body instead, because ToQString() depends on the code page held by
 * the translator that init() creates. The store d is shared between tests, so it is cleared before
 * the settings are declared again.
 */
#include "store/Data.h"
#include "store/ExtendedAsciiTranslator.h"
#include "store/GeneralFunctions.h"
#include "store/Settings.h"
#include "store/ShownName.h"
#include "store/ToQString.h"

#include <QtTest>
#include <climits>
#include <memory>
#include <string>

namespace {

QString Q(const std::string& i_bytes)
{
    return QString::fromStdString(i_bytes);
}

std::string Bytes(const QByteArray& i_bytes)
{
    // Passing the size keeps bytes after an embedded NUL, which the NUL rows of toQString_data()
    // rely on.
    return std::string(i_bytes.constData(), std::size_t(i_bytes.size()));
}

} // namespace

// The display and path helpers, and how byte strings become text.
class TestGeneralFunctions : public QObject {
    Q_OBJECT

    std::unique_ptr<ExtendedAsciiTranslator> mp_translator;

private slots:
    // Runs before each data row as well as before a plain test. The store is emptied first, then
    // the setting types are declared, and the translator comes last so that it starts on a store
    // that has them.
    void init()
    {
        d.Reset();
        Settings::DeclareTypes();
        mp_translator = std::make_unique<ExtendedAsciiTranslator>();
    }
    // Drops the translator before the next init() resets d; otherwise the old one would still
    // exist during that reset.
    void cleanup() { mp_translator.reset(); }
    void cleanupTestCase() { d.Reset(); }

    void helpers_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        auto row = [](const char* name, const QString& actual, const QString& expected) {
            QTest::newRow(name) << actual << expected;
        };
        row("commafy 7", CommafyNumber(7), "7");
        row("commafy 999", CommafyNumber(999), "999");
        row("commafy 1000", CommafyNumber(1000), "1,000");
        row("commafy 1234567", CommafyNumber(1234567), "1,234,567");
        row("commafy 0", CommafyNumber(0), "0");
        row("commafy max", CommafyNumber(LLONG_MAX), "9,223,372,036,854,775,807");
        row("commafy negative", CommafyNumber(-5), "");

        // Output starts at the largest unit needed, but never above minutes being left out, and
        // lower units appear even at zero. For 3725, one hour leaves 125 seconds, which is 2
        // minutes and 5 seconds.
        row("seconds 0", FormatSeconds(0), "0m0s");
        row("seconds 59", FormatSeconds(59), "0m59s");
        row("seconds 60", FormatSeconds(60), "1m0s");
        row("seconds 3599", FormatSeconds(3599), "59m59s");
        row("seconds 3600", FormatSeconds(3600), "1h0m0s");
        row("seconds 3725", FormatSeconds(3725), "1h2m5s");
        row("seconds 86400", FormatSeconds(86400), "1d0h0m0s");
        row("seconds 90061", FormatSeconds(90061), "1d1h1m1s");

        row("escape markup", EscapeHTML("a<b & c"), "a&lt;b &amp; c");
        row("escape ampersand first", EscapeHTML("&lt;>"), "&amp;lt;&gt;");
        // Spaces are taken in pairs from the left, and the second of a pair becomes non-breaking:
        // three spaces are one pair and a plain space, four are two pairs.
        row("escape two spaces", EscapeHTML("a  b"), "a &nbsp;b");
        row("escape three spaces", EscapeHTML("a   b"), "a &nbsp; b");
        row("escape four spaces", EscapeHTML("a    b"), "a &nbsp; &nbsp;b");
        row("escape leaves quotes", EscapeHTML("\"x' y"), "\"x' y");

        // Closing punctuation, such as this full stop and the semicolon in the next row, stays
        // outside the link.
        row("link before full stop", ConvertLinks("see http://a.com/x."),
            "see <a href=\"http://a.com/x\">http://a.com/x</a>.");
        row("link https with query", ConvertLinks("https://a.b/c?d=1;"),
            "<a href=\"https://a.b/c?d=1\">https://a.b/c?d=1</a>;");
        // An escaped ampersand belongs to the address, so its semicolon does not end the link, and
        // the address stays escaped in both the href and the shown text.
        row("link escaped stays whole", ConvertLinks(EscapeHTML("http://a.b/?x=1&y=2")),
            "<a href=\"http://a.b/?x=1&amp;y=2\">http://a.b/?x=1&amp;y=2</a>");
        row("link needs word start", ConvertLinks("xhttp://a.b"), "xhttp://a.b");
        row("link other scheme", ConvertLinks("ftp://a.b"), "ftp://a.b");
        // Links beside escaped characters end where the character stands in the text.
        row("link in angle brackets", ConvertLinks(EscapeHTML("see <http://example.com/x> there")),
            "see &lt;<a href=\"http://example.com/x\">http://example.com/x</a>&gt; there");
        // The final semicolon completes the ampersand's entity here and stays in the link, unlike
        // the bare one after d=1 above.
        row("link before ampersand", ConvertLinks(EscapeHTML("http://a.b/x&")),
            "<a href=\"http://a.b/x&amp;\">http://a.b/x&amp;</a>");
        row("link before ampersand and space", ConvertLinks(EscapeHTML("http://a.b/x& y")),
            "<a href=\"http://a.b/x&amp;\">http://a.b/x&amp;</a> y");
        row("link after escaped lt", ConvertLinks(EscapeHTML("<https://a.b")),
            "&lt;<a href=\"https://a.b\">https://a.b</a>");
        row("link before quote", ConvertLinks(EscapeHTML("\"http://a.b/c\"")),
            "\"<a href=\"http://a.b/c\">http://a.b/c</a>\"");
        row("link before two spaces", ConvertLinks(EscapeHTML("http://a.b  x")),
            "<a href=\"http://a.b\">http://a.b</a> &nbsp;x");
        row("link semicolon inside", ConvertLinks(EscapeHTML("http://a.b/;x>")),
            "<a href=\"http://a.b/;x\">http://a.b/;x</a>&gt;");
        // The input spells out entities as literal text, so after escaping, the gt is ordinary
        // letters behind an escaped ampersand. It joins the link, and the last semicolon is left
        // out as closing punctuation.
        row("link escaped scheme text", ConvertLinks(EscapeHTML("&lt;http://a.b&gt;")),
            "&amp;lt;<a href=\"http://a.b&amp;gt\">http://a.b&amp;gt</a>;");
        row("link inside markup", ConvertLinks("<font color=\"#0033ff\">x http://a.b</font> y"),
            "<font color=\"#0033ff\">x <a href=\"http://a.b\">http://a.b</a></font> y");
        row("link tag attribute untouched", ConvertLinks("<a title=\"http://a.b\">t</a>"),
            "<a title=\"http://a.b\">t</a>");
        // The entity between the addresses ends the first link, and the second may start directly
        // after its semicolon.
        row("link two in one text", ConvertLinks(EscapeHTML("http://a.b>https://c.d")),
            "<a href=\"http://a.b\">http://a.b</a>&gt;<a href=\"https://c.d\">https://c.d</a>");

        // Bidirectional controls show as marks; other characters, right-to-left letters included, stay.
        row("shown name override", ShownName(QString::fromUtf8("rtl\u202eevil.exe")), "rtl[U+202E]evil.exe");
        row("shown name every control",
            ShownName(QString::fromUtf8("\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069")),
            "[U+061C][U+200E][U+200F][U+202A][U+202B][U+202C][U+202D][U+2066][U+2067][U+2068][U+2069]");
        // U+200D, U+2029 and U+206A lie directly beside the replaced ranges, so they catch a range
        // that is one too wide.
        row("shown name neighbours kept", ShownName(QString::fromUtf8("a\u200d\u2029\u206a\u05d0b")),
            QString::fromUtf8("a\u200d\u2029\u206a\u05d0b"));
        row("shown name plain", ShownName("song.mp3"), "song.mp3");

        row("reverse path", ReversePathname("music\\rock\\album"), "album/rock/music");
        row("reverse outer separators", ReversePathname("\\music\\rock\\"), "rock/music");
        row("reverse doubled separators", ReversePathname("a\\\\b//c"), "c/b/a");
        row("reverse separators only", ReversePathname("\\/\\"), "");

        row("file name", Q(GetFileName("a\\b\\c.mp3")), "c.mp3");
        row("file name trailing separator", Q(GetFileName("a\\b\\")), "b");
        row("file name one level", Q(GetFileName("a\\")), "a");
        row("file name plain", Q(GetFileName("c.mp3")), "c.mp3");
        row("file name slash", Q(GetFileName("a/b")), "b");
        row("file name empty", Q(GetFileName("")), "");

        row("folder", Q(GetFolder("a\\b\\c.mp3")), "a\\b");
        row("folder at root", Q(GetFolder("\\c.mp3")), "");
        // Without a separator the input comes back whole, while a single separator at the very
        // start gives an empty folder.
        row("folder plain", Q(GetFolder("c.mp3")), "c.mp3");
        row("folder slashes", Q(GetFolder("a/b/")), "a");

        row("parent trailing", Q(GetParentFolder("a\\b\\c\\")), "a\\b");
        row("parent plain", Q(GetParentFolder("a\\b\\c")), "a\\b");
        row("parent backslashes only", Q(GetParentFolder("\\\\\\")), "");
        // One forward slash comes off, leaving one at the end, and the cut at that last separator
        // then removes nothing but the slash.
        row("parent strips one slash only", Q(GetParentFolder("a\\b\\c//")), "a\\b\\c");

        row("extension upper case", Q(GetFileExtension("Song.MP3")), "mp3");
        row("extension last dot", Q(GetFileExtension("x.tar.gz")), "gz");
        row("extension trailing dot", Q(GetFileExtension("name.")), "");
        // The last dot of the whole path counts, even when it stands in a folder name.
        row("extension dot in folder", Q(GetFileExtension("a.b\\c")), "b\\c");
        row("extension none", Q(GetFileExtension("README")), "");

        row("replace separators", Q(StringReplace("a/b/c", "/", "\\")), "a\\b\\c");
        // Replaced text is not searched again: three letters become two each, giving six, where
        // rescanning would not end.
        row("replace never rescans", Q(StringReplace("aaa", "a", "aa")), "aaaaaa");
        row("replace joined", Q(StringReplace("abab", "ab", "b")), "bb");
        row("replace empty pattern", Q(StringReplace("abc", "", "x")), "abc");
    }
    void helpers()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void getBit_data()
    {
        // Bits are numbered from 1, not 0: 5 is binary 101, so bits 1 and 3 are set. The positions
        // just outside 1 to 32 give false.
        QTest::addColumn<uint>("value");
        QTest::addColumn<int>("bit");
        QTest::addColumn<bool>("expected");
        QTest::newRow("5 bit 1") << 5u << 1 << true;
        QTest::newRow("5 bit 2") << 5u << 2 << false;
        QTest::newRow("5 bit 3") << 5u << 3 << true;
        QTest::newRow("top bit") << 0x80000000u << 32 << true;
        QTest::newRow("bit 0 is out of range") << 1u << 0 << false;
        QTest::newRow("bit 33 is out of range") << 0xFFFFFFFFu << 33 << false;
    }
    void getBit()
    {
        QFETCH(uint, value);
        QFETCH(int, bit);
        QFETCH(bool, expected);
        QCOMPARE(GetBit(value, bit), expected);
    }

    void toQString_data()
    {
        // Valid UTF-8 is read as such; otherwise the named code page decides, and Latin-1 serves
        // when that name is empty or unknown.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QString>("expected");
        const QByteArray cyrillic("ISO-8859-5");
        QTest::newRow("ascii") << QByteArray("hello") << QByteArray() << "hello";
        QTest::newRow("empty") << QByteArray() << cyrillic << "";
        QTest::newRow("utf-8") << QByteArray("\xc3\xa9") << QByteArray() << QStringLiteral("\u00e9");
        QTest::newRow("utf-8 wins over code page") << QByteArray("\xc3\xa9") << cyrillic << QStringLiteral("\u00e9");
        QTest::newRow("latin-1 fallback") << QByteArray("\xe9") << QByteArray() << QStringLiteral("\u00e9");
        QTest::newRow("code page") << QByteArray("\xe9") << cyrillic << QStringLiteral("\u0449");
        QTest::newRow("unknown code page") << QByteArray("\xe9") << QByteArray("no-such-page") << QStringLiteral("\u00e9");
        QTest::newRow("overlong utf-8") << QByteArray("\xc0\xaf") << QByteArray() << QStringLiteral("\u00c0\u00af");
        QTest::newRow("NUL inside: code page up to NUL") << QByteArray("ab\0\xe9", 4) << cyrillic << "ab";
        // C3 A9 alone would be valid UTF-8, but with a NUL present the code page is used, which
        // reads two Cyrillic letters and stops at the NUL.
        QTest::newRow("NUL after valid utf-8") << QByteArray("\xc3\xa9\0x", 4) << cyrillic << QStringLiteral("\u0423\u0409");
        QTest::newRow("long ascii") << QByteArray(40, 'z') << QByteArray() << QString(40, 'z');
        // The ten ASCII bytes in front must not settle the decoding before the high byte is
        // reached.
        QTest::newRow("ascii with late high byte") << QByteArray("abcdefghij\xe9") << cyrillic << QStringLiteral("abcdefghij\u0449");
    }
    void toQString()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, codePage);
        QFETCH(QString, expected);
        mp_translator->SetCodePage(Bytes(codePage));
        QCOMPARE(ToQString(Bytes(bytes)), expected);
    }

    // The load replays a saved value by connecting it to the key, as any
    // other writer does; choosing none returns to Latin-1 at once.
    void codePageFollowsTheSetting()
    {
        const std::string e9("\xe9");
        QCOMPARE(ToQString(e9), QStringLiteral("\u00e9"));
        // Connecting the value to the key is enough: decoding changes with no call to
        // SetCodePage().
        Settings::Key("extended_ascii_codepage") += d.GetType("global_value")->GetItem(Value("ISO-8859-5"));
        QCOMPARE(ToQString(e9), QStringLiteral("\u0449"));
        QCOMPARE(Settings::Get("extended_ascii_codepage"), QStringLiteral("ISO-8859-5"));
        mp_translator->SetCodePage("");
        QCOMPARE(ToQString(e9), QStringLiteral("\u00e9"));
        mp_translator.reset();
        QCOMPARE(ToQString(e9), QStringLiteral("\u00e9"));
    }
};

QTEST_GUILESS_MAIN(TestGeneralFunctions)
#include "tst_generalfunctions.moc"
