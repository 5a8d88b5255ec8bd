#pragma once

#include "Event.h"
#include "Item.h"

#include <QString>
#include <atomic>
#include <string_view>

class QTextCodec;

// Holds the code page chosen in the setting "extended_ascii_codepage" and
// decodes byte strings that are not UTF-8 with it (Latin-1 while none is
// chosen or the name is unknown). Follows the setting through a path handler,
// so a value written by the Options page or replayed by the load takes effect
// at once.
class ExtendedAsciiTranslator : public DataHandler {
public:
    ExtendedAsciiTranslator();
    ~ExtendedAsciiTranslator() override;

    // Writes the setting; the empty name chooses none.
    void SetCodePage(std::string_view i_name);
    // The bytes up to the first NUL, decoded with the chosen code page or as Latin-1.
    QString Translate(std::string_view i_bytes) const;

    void OnCodePageChanges(Item i_key);

private:
    std::atomic<QTextCodec*> mp_codec{nullptr};
};

extern ExtendedAsciiTranslator* extendedAsciiTranslator;

// Translate of the current translator, or Latin-1 when there is none yet.
QString TranslateExtendedAscii(std::string_view i_bytes);
