#include "LocalNames.h"

#include "store/ToQString.h"

#include <QFileInfo>

namespace LocalNames {

// The check runs on the bytes and again on the text they decode to, since a
// code page might turn some byte into a separator.
QString Component(const std::string& i_bytes)
{
    if (i_bytes.empty() || i_bytes.find('\0') != std::string::npos)
        return QString();
    const QString text = ToQString(i_bytes);
    if (text.isEmpty() || text == "." || text == ".." || text.contains('/') || text.contains('\\') ||
        text.contains(QChar(0)))
        return QString();
    return text;
}

bool IsInside(const QString& i_path, const QString& i_root)
{
    const QString path = QFileInfo(i_path).canonicalFilePath();
    const QString root = QFileInfo(i_root).canonicalFilePath();
    if (path.isEmpty() || root.isEmpty())
        return false;
    return path == root || path.startsWith(root.endsWith('/') ? root : root + "/");
}

} // namespace LocalNames
