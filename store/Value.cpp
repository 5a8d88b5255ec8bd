/*
 * Builds a key from text: "ab", NUL, "c" becomes "ab".
 */
#include "Value.h"

Value::Value(const QString& i_text)
{
    const QByteArray utf8 = i_text.toUtf8();
    const int nul = utf8.indexOf('\0');
    m_bytes.assign(utf8.constData(), size_t(nul < 0 ? utf8.size() : nul));
}
