#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <set>

// Turns a search text into the words a search means and tests a path
// against them. Words with a leading "-" must be absent; words with a
// leading "*", and plain words too short or holding a digit, must occur as
// parts; other plain words must occur. A double-quoted phrase is one word.
// Only space and tab divide a search text. All words are kept in lower case.
class SearchParser {
public:
    using TokenSet = std::set<QString>;

    // Adds the words of the text to the sets (they only grow) and tells
    // whether the text is usable: no malformed word, and at least one word
    // that must occur.
    bool SetSearchText(const QString& i_text);
    // Whether the text holds every included and part word as a substring and
    // none of the excluded ones, ignoring letter case.
    bool IsMatch(const QString& i_text) const;

    const TokenSet& GetIncludedTokenSet() const { return m_includedTokens; }
    const TokenSet& GetIncludedPartTokenSet() const { return m_includedPartTokens; }
    const TokenSet& GetExcludedTokenSet() const { return m_excludedTokens; }

    // A word the index keeps: at least three UTF-16 units and no ASCII digit.
    static bool IsValidSearchToken(QStringView i_token);
    // The characters that divide a file path into words (tab is not one).
    static bool IsSearchTokenSeparator(QChar i_char);

private:
    bool Tokenize(const QByteArray& i_text);

    TokenSet m_includedTokens;
    TokenSet m_includedPartTokens;
    TokenSet m_excludedTokens;
};
