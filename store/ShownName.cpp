// Visible marks for the bidirectional controls inside names.
#include "ShownName.h"

namespace {

// The embeddings, overrides, isolates and marks that change the order in
// which the characters around them are drawn.
bool IsBidiControl(char16_t i_char)
{
    return i_char == 0x061c || i_char == 0x200e || i_char == 0x200f || (i_char >= 0x202a && i_char <= 0x202e) ||
           (i_char >= 0x2066 && i_char <= 0x2069);
}

} // namespace

QString ShownName(const QString& i_name)
{
    QString shown;
    for (const QChar c : i_name) {
        if (!IsBidiControl(c.unicode())) {
            shown += c;
            continue;
        }
        shown += QStringLiteral("[U+%1]").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
    return shown;
}
