#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// One entry of a shared folder: a regular file with its size, or a folder.
// The name keeps the bytes the file system gave (see NameText).
struct FolderEntry {
    QString m_name;
    qint64 m_size = 0;
    bool m_isFolder = false;
};

// Lists what a share may hold of one folder: its regular files and its
// folders, leaving out hidden names (a leading dot), symbolic links, FIFOs,
// sockets and devices. The entries come in no particular order. A folder
// that cannot be opened lists as empty. The folder is opened by the bytes its
// name text holds, whatever the locale.
std::vector<FolderEntry> ListFolder(const QString& i_folder);

// The entries ordered by name ignoring letter case, as a folder listing is
// shown; names that differ only in case keep a fixed order among themselves.
void SortByNameIgnoringCase(std::vector<FolderEntry>& io_entries);

// The absolute, cleaned path of a folder (a relative one is taken from the
// current folder), and the path of an entry inside such a folder.
QString AbsoluteFolderPath(const QString& i_folder);
QString EntryPath(const QString& i_absoluteFolder, const QString& i_name);
