// Whether a local path fits the limits of the file system that is to hold
// it, so that a name too long is refused before any transfer starts.
#include "LocalNames.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace {

// The longest name the file system of the path's nearest existing folder
// takes (each file system says its own; 255 bytes on the usual ones).
long LongestName(const QString& i_path)
{
    QString existing = QFileInfo(i_path).absolutePath();
    while (!QFileInfo(existing).isDir() && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    const long longest = pathconf(QFile::encodeName(existing).constData(), _PC_NAME_MAX);
    return longest > 0 ? longest : NAME_MAX;
}

} // namespace

namespace LocalNames {

bool FitsFileSystem(const QString& i_path)
{
    const QByteArray bytes = QFile::encodeName(QFileInfo(i_path).absoluteFilePath());
    if (bytes.size() >= PATH_MAX)
        return false;
    const long longest = LongestName(i_path);
    for (const QByteArray& component : bytes.split('/'))
        if (component.size() > longest)
            return false;
    return true;
}

} // namespace LocalNames
