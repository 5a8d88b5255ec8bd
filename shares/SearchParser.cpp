/*
 * Sorts the words of a search text into three lower-case sets and tests paths against them. The
 * text is scanned once, left to right, and a word's sign, length and digits pick its set. Matching
 * is by substring for all three sets, so included and part words differ only for a caller that
 * reads the sets separately. Words read before a malformed one stay in the sets although the parse
 * fails.
 */
#include "SearchParser.h"

#include <QByteArray>
#include <cstring>

namespace {

const char kSeparators[] = " `~!@#$%^&*()-_=+[]{}\\|;:'\",./<>?";

bool IsBlank(char i_byte)
{
    return i_byte == ' ' || i_byte == '\t';
}

enum class Kind { Included, Part, Excluded };

bool ContainsAll(const QString& i_text, const SearchParser::TokenSet& i_tokens)
{
    for (const QString& token : i_tokens)
        if (!i_text.contains(token))
            return false;
    return true;
}

} // namespace

bool SearchParser::SetSearchText(const QString& i_text)
{
    // Lower-casing comes first because IsMatch lowers only the path, not the words. Scanning bytes
    // is sound since UTF-8 holds no ASCII byte inside a longer character.
    QByteArray bytes = i_text.toLower().toUtf8();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return Tokenize(bytes);
}

// One word per turn: an optional sign, then a phrase up to the closing quote
// or a plain word up to the next blank. A sign at the very end, an empty
// word or a stray quote makes the whole text unusable.
bool SearchParser::Tokenize(const QByteArray& i_text)
{
    const int length = i_text.size();
    int at = 0;
    for (;;) {
        while (at < length && IsBlank(i_text[at]))
            ++at;
        // Excluded words alone do not count: "-live" by itself ends here with false.
        if (at >= length)
            return !m_includedTokens.empty() || !m_includedPartTokens.empty();
        Kind kind = Kind::Included;
        if (i_text[at] == '-' || i_text[at] == '*') {
            kind = i_text[at] == '-' ? Kind::Excluded : Kind::Part;
            if (at + 1 >= length)
                return false;
            ++at;
        }
        int end;
        QByteArray word;
        if (i_text[at] == '"') {
            end = i_text.indexOf('"', at + 1);
            if (end < 0)
                end = length;
            word = i_text.mid(at + 1, end - at - 1);
            // No blank is needed after a closing quote: "a b"c gives the words a b and c.
            at = end < length ? end + 1 : length;
        } else {
            end = at;
            while (end < length && !IsBlank(i_text[end]))
                ++end;
            word = i_text.mid(at, end - at);
            at = end;
        }
        if (word.isEmpty() || word.contains('"'))
            return false;
        const QString token = QString::fromUtf8(word);
        // For example, abba is included, while mp3 (a digit) and *abba become parts; an excluded
        // word may be of any length.
        if (kind == Kind::Excluded)
            m_excludedTokens.insert(token);
        else if (kind == Kind::Part || !IsValidSearchToken(token))
            m_includedPartTokens.insert(token);
        else
            m_includedTokens.insert(token);
    }
}

bool SearchParser::IsMatch(const QString& i_text) const
{
    const QString text = i_text.toLower();
    if (!ContainsAll(text, m_includedTokens) || !ContainsAll(text, m_includedPartTokens))
        return false;
    for (const QString& token : m_excludedTokens)
        if (text.contains(token))
            return false;
    return true;
}

bool SearchParser::IsValidSearchToken(QStringView i_token)
{
    if (i_token.size() <= 2)
        return false;
    for (const QChar c : i_token)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return false;
    return true;
}

bool SearchParser::IsSearchTokenSeparator(QChar i_char)
{
    // strchr also finds the terminating NUL, so code 0 is ruled out first. The 0x80 bound keeps
    // the cast from cutting a wide character down to a separator, as U+0120 would become a space.
    const ushort code = i_char.unicode();
    return code != 0 && code < 0x80 && std::strchr(kSeparators, char(code)) != nullptr;
}
