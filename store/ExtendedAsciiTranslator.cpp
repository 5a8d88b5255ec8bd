/*
 * Turns the code page setting into a codec pointer and decodes bytes with it. SetCodePage writes
 * just the setting; the watch registered in the constructor then leads to OnCodePageChanges, which
 * updates the pointer that Translate reads.
 */
#include "ExtendedAsciiTranslator.h"

#include "Data.h"
#include "Settings.h"
#include "UpToNul.h"

#include <QByteArray>
#include <QTextCodec>
#include <climits>

ExtendedAsciiTranslator* extendedAsciiTranslator = nullptr;

namespace {

const char* const kCodePageKey = "extended_ascii_codepage";

int ClampedLength(std::string_view i_bytes)
{
    // Qt takes the length as an int, so longer input is cut at INT_MAX instead of wrapping to a
    // negative length.
    return i_bytes.size() > std::size_t(INT_MAX) ? INT_MAX : int(i_bytes.size());
}

} // namespace

ExtendedAsciiTranslator::ExtendedAsciiTranslator()
{
    extendedAsciiTranslator = this;
    Settings::Watch(this, kCodePageKey, &ExtendedAsciiTranslator::OnCodePageChanges);
}

ExtendedAsciiTranslator::~ExtendedAsciiTranslator()
{
    if (extendedAsciiTranslator == this)
        extendedAsciiTranslator = nullptr;
}

void ExtendedAsciiTranslator::SetCodePage(std::string_view i_name)
{
    Settings::Key(kCodePageKey) += d.GetType("global_value")->GetItem(Value(i_name));
}

void ExtendedAsciiTranslator::OnCodePageChanges(Item i_key)
{
    const std::string name = i_key["global_value"].AsStdString();
    mp_codec = name.empty() ? nullptr : QTextCodec::codecForName(QByteArray(name.data(), int(name.size())));
}

QString ExtendedAsciiTranslator::Translate(std::string_view i_bytes) const
{
    const std::string_view text = UpToNul(i_bytes);
    // Loaded once into a local, so a change of the setting on another thread can't make the
    // pointer null between the test and the call.
    if (QTextCodec* codec = mp_codec.load(std::memory_order_relaxed))
        return codec->toUnicode(text.data(), ClampedLength(text));
    return QString::fromLatin1(text.data(), ClampedLength(text));
}

QString TranslateExtendedAscii(std::string_view i_bytes)
{
    if (extendedAsciiTranslator)
        return extendedAsciiTranslator->Translate(i_bytes);
    const std::string_view text = UpToNul(i_bytes);
    return QString::fromLatin1(text.data(), ClampedLength(text));
}
