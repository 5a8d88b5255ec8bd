#include "GeneralFunctions.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool IsSeparator(char i_char)
{
    return i_char == '\\' || i_char == '/';
}

std::string_view WithoutOneTrailingSeparator(std::string_view i_path)
{
    if (!i_path.empty() && IsSeparator(i_path.back()))
        i_path.remove_suffix(1);
    return i_path;
}

std::size_t FindLastSeparator(std::string_view i_path)
{
    return i_path.find_last_of("\\/");
}

// The characters that the entities of our escaped text stand for; any other
// entity shows as a character that no address holds.
QChar EntityCharacter(QStringView i_name)
{
    static const std::pair<const char*, QChar> entities[] = {
        {"amp", QLatin1Char('&')}, {"lt", QLatin1Char('<')}, {"gt", QLatin1Char('>')},
        {"quot", QLatin1Char('"')}, {"apos", QLatin1Char('\'')}, {"nbsp", QChar(0xa0)},
    };
    for (const auto& entity : entities) {
        if (i_name == QLatin1String(entity.first))
            return entity.second;
    }
    return QChar(QChar::ReplacementCharacter);
}

// An entity's name is short; a "&" without a ";" soon after is a character of its own.
const int kLongestEntity = 10;

// The text a run of HTML without tags shows, with the position in the run
// where each shown character starts (and one more entry: the run's end).
struct ShownText {
    QString m_text;
    std::vector<int> m_starts;
};

ShownText ShownTextOf(QStringView i_run)
{
    ShownText shown;
    int position = 0;
    while (position < i_run.size()) {
        shown.m_starts.push_back(position);
        const int semicolon = i_run[position] == QLatin1Char('&')
                                  ? int(i_run.mid(position, kLongestEntity).indexOf(QLatin1Char(';')))
                                  : -1;
        if (semicolon > 1) {
            shown.m_text += EntityCharacter(i_run.mid(position + 1, semicolon - 1));
            position += semicolon + 1;
        } else {
            shown.m_text += i_run[position];
            ++position;
        }
    }
    shown.m_starts.push_back(position);
    return shown;
}

// Wraps every http or https address that the run shows into a link; the
// address's own HTML, entities included, is both the target and the text.
QString LinkTextRun(QStringView i_run)
{
    static const QRegularExpression link(
        QStringLiteral(R"(\bhttps?://[-a-zA-Z0-9+&@#/%?=~_|!:,.;]*[a-zA-Z0-9+&@#/%=~_|])"),
        QRegularExpression::UseUnicodePropertiesOption);
    const ShownText shown = ShownTextOf(i_run);
    QString html;
    int done = 0;
    QRegularExpressionMatchIterator matches = link.globalMatch(shown.m_text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const int start = shown.m_starts[std::size_t(match.capturedStart())];
        const int end = shown.m_starts[std::size_t(match.capturedEnd())];
        const QStringView address = i_run.mid(start, end - start);
        html += i_run.mid(done, start - done);
        html += QLatin1String("<a href=\"");
        html += address;
        html += QLatin1String("\">");
        html += address;
        html += QLatin1String("</a>");
        done = end;
    }
    html += i_run.mid(done);
    return html;
}

} // namespace

QString CommafyNumber(long long i_number)
{
    if (i_number < 0)
        return QString();
    QString digits = QString::number(i_number);
    for (int position = digits.size() - 3; position > 0; position -= 3)
        digits.insert(position, QLatin1Char(','));
    return digits;
}

QString FormatSeconds(long i_seconds)
{
    const long days = i_seconds / 86400;
    const long hours = (i_seconds / 3600) % 24;
    const long minutes = (i_seconds / 60) % 60;
    const long seconds = i_seconds % 60;
    QString text;
    if (days != 0)
        text += QString::number(days) + QLatin1Char('d');
    if (days != 0 || hours != 0)
        text += QString::number(hours) + QLatin1Char('h');
    text += QString::number(minutes) + QLatin1Char('m') + QString::number(seconds) + QLatin1Char('s');
    return text;
}

QString EscapeHTML(const QString& i_text)
{
    QString text = i_text;
    text.replace(QLatin1String("&"), QLatin1String("&amp;"));
    text.replace(QLatin1String("<"), QLatin1String("&lt;"));
    text.replace(QLatin1String(">"), QLatin1String("&gt;"));
    text.replace(QLatin1String("  "), QLatin1String(" &nbsp;"));
    return text;
}

// Links are found in the text the HTML shows, not in the HTML itself: an
// escaped character ("&lt;" for "<") is one character there, so a link
// ends before it as it would before the character, and no entity is ever
// cut in two or taken into an address. Tags are passed over whole.
QString ConvertLinks(const QString& i_html)
{
    QString html;
    html.reserve(i_html.size());
    int position = 0;
    while (position < i_html.size()) {
        if (i_html[position] == QLatin1Char('<')) {
            const int tagEnd = i_html.indexOf(QLatin1Char('>'), position);
            const int next = tagEnd < 0 ? i_html.size() : tagEnd + 1;
            html += QStringView(i_html).mid(position, next - position);
            position = next;
            continue;
        }
        int runEnd = i_html.indexOf(QLatin1Char('<'), position);
        if (runEnd < 0)
            runEnd = i_html.size();
        html += LinkTextRun(QStringView(i_html).mid(position, runEnd - position));
        position = runEnd;
    }
    return html;
}

QString ReversePathname(const QString& i_path)
{
    static const QRegularExpression separator(QStringLiteral(R"([\\/])"));
    QStringList components = i_path.split(separator, Qt::SkipEmptyParts);
    std::reverse(components.begin(), components.end());
    return components.join(QLatin1Char('/'));
}

std::string GetFileName(std::string_view i_path)
{
    const std::string_view path = WithoutOneTrailingSeparator(i_path);
    const std::size_t last = FindLastSeparator(path);
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string GetFolder(std::string_view i_path)
{
    const std::string_view path = WithoutOneTrailingSeparator(i_path);
    const std::size_t last = FindLastSeparator(path);
    return std::string(last == std::string_view::npos ? path : path.substr(0, last));
}

std::string GetParentFolder(std::string_view i_path)
{
    std::string_view path = i_path;
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return path.empty() ? std::string() : GetFolder(path);
}

std::string GetFileExtension(std::string_view i_path)
{
    const std::size_t dot = i_path.rfind('.');
    if (dot == std::string_view::npos)
        return std::string();
    std::string extension(i_path.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return extension;
}

std::string StringReplace(std::string_view i_text, std::string_view i_from, std::string_view i_to)
{
    if (i_from.empty())
        return std::string(i_text);
    std::string text;
    std::size_t start = 0;
    for (std::size_t match = i_text.find(i_from); match != std::string_view::npos;
         match = i_text.find(i_from, start)) {
        text.append(i_text.substr(start, match - start));
        text.append(i_to);
        start = match + i_from.size();
    }
    text.append(i_text.substr(start));
    return text;
}

bool GetBit(unsigned int i_value, int i_bit)
{
    if (i_bit < 1 || i_bit > 32)
        return false;
    return ((i_value >> (i_bit - 1)) & 1u) != 0;
}
