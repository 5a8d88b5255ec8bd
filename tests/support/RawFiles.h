#pragma once

#include <QByteArray>
#include <QString>

// Files named by raw bytes, which need not be UTF-8: Qt's file classes
// name files by text, so these go through the POSIX calls.
namespace RawFiles {

// Makes the file (and the folders on its path) with that content.
void Make(const QByteArray& i_path, const QByteArray& i_content);
// Removes everything under the folder, the folder too, whatever the names:
// QDir cannot remove a file whose name is no UTF-8.
void RemoveUnder(const QString& i_folder);

} // namespace RawFiles
