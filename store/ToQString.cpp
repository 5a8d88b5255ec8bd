#include "ToQString.h"

// Placeholder until the code-page translator lands: UTF-8 when it round-trips, else Latin-1.
QString ToQString(std::string_view i_bytes)
{
    const size_t nul = i_bytes.find('\0');
    const std::string_view text = nul == std::string_view::npos ? i_bytes : i_bytes.substr(0, nul);
    const QString utf8 = QString::fromUtf8(text.data(), int(text.size()));
    if (nul == std::string_view::npos) {
        const QByteArray back = utf8.toUtf8();
        if (size_t(back.size()) == i_bytes.size() && std::string_view(back.constData(), size_t(back.size())) == i_bytes)
            return utf8;
    }
    return QString::fromLatin1(text.data(), int(text.size()));
}
