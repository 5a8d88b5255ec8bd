/*
 * Checks how SearchParser splits a search text into three sets (included words, included parts and
 * excluded words) and how those sets then decide whether a path matches. SetSearchText() must run
 * before the sets are read or IsMatch() is asked, and each row uses a new parser, so nothing
 * carries over between rows. The last two tests take the static rules by themselves: which tokens
 * are valid and which characters divide a path.
 */
#include "shares/SearchParser.h"

#include <QtTest>

namespace {

QStringList Sorted(const SearchParser::TokenSet& i_set)
{
    QStringList list;
    // Nothing is sorted here: the rows rely on the order in which the set itself is walked, so
    // "foo<tab>bar" is expected as bar, foo.
    for (const QString& token : i_set)
        list << token;
    return list;
}

} // namespace

class TestSearchParser : public QObject {
    Q_OBJECT

private slots:
    void splitsTheSearchText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QStringList>("included");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QStringList>("excluded");
        const QStringList none;
        QTest::newRow("empty") << "" << false << none << none << none;
        QTest::newRow("blanks only") << "\t " << false << none << none << none;
        QTest::newRow("lone hyphen") << "-" << false << none << none << none;
        QTest::newRow("lone asterisk") << "*" << false << none << none << none;
        // Words read before a failing sign stay in the sets although the call returns false, so
        // false does not mean that the sets are empty. In "foo - bar" the word after the sign is
        // not stored.
        QTest::newRow("sign as last byte") << "foo -" << false << QStringList{"foo"} << none << none;
        QTest::newRow("part sign as last byte") << "foo *" << false << QStringList{"foo"} << none << none;
        QTest::newRow("hyphen before a blank") << "foo - bar" << false << QStringList{"foo"} << none << none;
        // Excluded words alone are not a usable search, yet they are stored; matchesPaths() allows
        // for that case.
        QTest::newRow("excluded alone") << "-live" << false << none << none << QStringList{"live"};
        QTest::newRow("included and excluded") << "harbor -live" << true << QStringList{"harbor"} << none
                                               << QStringList{"live"};
        QTest::newRow("short word is a part") << "ab" << true << none << QStringList{"ab"} << none;
        QTest::newRow("word with a digit is a part") << "abc1" << true << none << QStringList{"abc1"} << none;
        QTest::newRow("phrase keeps its space") << "\"hello world\"" << true << QStringList{"hello world"} << none
                                                << none;
        QTest::newRow("unclosed phrase runs to the end") << "\"abc" << true << QStringList{"abc"} << none << none;
        QTest::newRow("empty phrase") << "\"\"" << false << none << none << none;
        // Here the parse fails without keeping even the "ab" before the quote, unlike a word right
        // after a closing quote, which simply starts a new token.
        QTest::newRow("quote inside a word") << "ab\"cd" << false << none << none << none;
        QTest::newRow("word right after a phrase") << "\"abc\"def" << true << QStringList{"abc", "def"} << none
                                                   << none;
        QTest::newRow("letter case folds") << "Harbor HARBOR" << true << QStringList{"harbor"} << none << none;
        QTest::newRow("hyphen inside a word") << "foo-bar" << true << QStringList{"foo-bar"} << none << none;
        QTest::newRow("tab divides") << "foo\tbar" << true << QStringList{"bar", "foo"} << none << none;
        QTest::newRow("asterisk makes a part") << "*help" << true << none << QStringList{"help"} << none;
        QTest::newRow("excluded phrase") << "song -\"live at\"" << true << QStringList{"song"} << none
                                         << QStringList{"live at"};
        // The digit makes it a part, as with "abc1"; being short, as "ab" is, has the same effect.
        QTest::newRow("mp3 is a part") << "mp3 nightfall" << true << QStringList{"nightfall"}
                                       << QStringList{"mp3"} << none;
        QTest::newRow("text after a NUL is dropped") << QString("abc") + QChar(0) + "def" << true
                                                     << QStringList{"abc"} << none << none;
    }

    void splitsTheSearchText()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        QFETCH(QStringList, included);
        QFETCH(QStringList, parts);
        QFETCH(QStringList, excluded);
        SearchParser parser;
        QCOMPARE(parser.SetSearchText(text), usable);
        QCOMPARE(Sorted(parser.GetIncludedTokenSet()), included);
        QCOMPARE(Sorted(parser.GetIncludedPartTokenSet()), parts);
        QCOMPARE(Sorted(parser.GetExcludedTokenSet()), excluded);
    }

    void matchesPaths_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("match");
        QTest::newRow("excluded word present") << "harbor -live" << "Harbor Lights - Live at Dawn.mp3" << false;
        QTest::newRow("excluded word absent") << "harbor -live" << "Harbor Lights - Nightfall.mp3" << true;
        QTest::newRow("included word as a substring") << "harb" << "harbor.ogg" << true;
        QTest::newRow("part word as a substring") << "*help" << "music\\helpless.mp3" << true;
        QTest::newRow("every word needed") << "quiet nightfall" << "Quiet Hours\\07 - Dawn.ogg" << false;
        QTest::newRow("letter case ignored") << "QUIET" << "quiet hours" << true;
        QTest::newRow("phrase as one substring") << "\"quiet hours\"" << "Quiet Hours\\a.ogg" << true;
        // The phrase is sought with its blank, so a backslash between the two words breaks the
        // match.
        QTest::newRow("phrase words apart") << "\"quiet hours\"" << "Quiet\\Hours.ogg" << false;
    }

    void matchesPaths()
    {
        QFETCH(QString, search);
        QFETCH(QString, path);
        QFETCH(bool, match);
        SearchParser parser;
        // A search made of excluded words returns false but can still be matched, so the row is
        // accepted if either the call succeeds or something was excluded.
        QVERIFY(parser.SetSearchText(search) || parser.GetExcludedTokenSet().size());
        QCOMPARE(parser.IsMatch(path), match);
    }

    void validTokens_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("valid");
        QTest::newRow("three letters") << "abc" << true;
        QTest::newRow("two letters") << "ab" << false;
        QTest::newRow("ASCII digit") << "abc7" << false;
        // Only ASCII digits spoil a token; U+0663 is a digit of another script and counts as an
        // ordinary character.
        QTest::newRow("other script's digit") << QString("ab") + QChar(0x0663) << true;
        QTest::newRow("punctuation") << "a.b" << true;
        // Length is counted in UTF-16 units: the first character lies outside the basic plane and
        // takes two, so with "a" the token reaches three units with two characters.
        QTest::newRow("three UTF-16 units") << QString::fromUtf8("\xF0\x9F\x8E\xB5") + "a" << true;
    }

    void validTokens()
    {
        QFETCH(QString, token);
        QFETCH(bool, valid);
        QCOMPARE(SearchParser::IsValidSearchToken(token), valid);
    }

    // Exactly the 33 listed characters divide paths; tab and letters do not.
    void separators()
    {
        const QString listed = QStringLiteral(" `~!@#$%^&*()-_=+[]{}\\|;:'\",./<>?");
        QCOMPARE(listed.size(), 33);
        int count = 0;
        // Two checks together prove the sets equal: each separator found must be in the list, and
        // the number found must be 33, so no listed character can be absent. Codes from 0x3000 up
        // are not tried.
        for (int code = 0; code < 0x3000; ++code)
            if (SearchParser::IsSearchTokenSeparator(QChar(code))) {
                ++count;
                QVERIFY2(listed.contains(QChar(code)), qPrintable(QString::number(code)));
            }
        QCOMPARE(count, 33);
        // A tab does divide a search text, as the "tab divides" row shows, so the two rules must
        // not be merged.
        QVERIFY(!SearchParser::IsSearchTokenSeparator('\t'));
    }
};

QTEST_APPLESS_MAIN(TestSearchParser)
#include "tst_searchparser.moc"
