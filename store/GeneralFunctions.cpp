#include "GeneralFunctions.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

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

QString ConvertLinks(const QString& i_text)
{
    static const QRegularExpression link(
        QStringLiteral(R"((\bhttps?://[-a-zA-Z0-9+&@#/%?=~_|!:,.;]*[a-zA-Z0-9+&@#/%=~_|]))"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString text = i_text;
    text.replace(link, QStringLiteral(R"(<a href="\1">\1</a>)"));
    return text;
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
