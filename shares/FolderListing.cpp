// Folder listing on the POSIX calls: the type of each entry comes from the
// directory itself where the file system records it, so only regular files
// (for their size) and entries of unknown type cost a stat.
#include "FolderListing.h"

#include "store/NameText.h"

#include <QDir>
#include <algorithm>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the directory stream, and with it its descriptor, on every path.
struct DirCloser {
    void operator()(DIR* ip_dir) const { closedir(ip_dir); }
};

enum class Kind { Skipped, File, Folder };

Kind KindOfMode(mode_t i_mode)
{
    if (S_ISREG(i_mode))
        return Kind::File;
    if (S_ISDIR(i_mode))
        return Kind::Folder;
    return Kind::Skipped;
}

// The entry's kind and, for a regular file, its size; symbolic links are
// never followed.
Kind Classify(int i_dirFd, const dirent* ip_entry, qint64& o_size)
{
    if (ip_entry->d_type == DT_DIR)
        return Kind::Folder;
    if (ip_entry->d_type != DT_REG && ip_entry->d_type != DT_UNKNOWN)
        return Kind::Skipped;
    struct stat info;
    if (fstatat(i_dirFd, ip_entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::Skipped;
    o_size = qint64(info.st_size);
    return KindOfMode(info.st_mode);
}

} // namespace

std::vector<FolderEntry> ListFolder(const QString& i_folder)
{
    std::vector<FolderEntry> entries;
    const int fd = open(NameText::ToBytes(i_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return entries;
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        close(fd);
        return entries;
    }
    while (const dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        qint64 size = 0;
        const Kind kind = Classify(fd, entry, size);
        if (kind == Kind::Skipped)
            continue;
        entries.push_back({NameText::FromBytes(std::string_view(entry->d_name)), size, kind == Kind::Folder});
    }
    return entries;
}

void SortByNameIgnoringCase(std::vector<FolderEntry>& io_entries)
{
    std::vector<std::pair<QString, size_t>> keys;
    keys.reserve(io_entries.size());
    for (size_t at = 0; at < io_entries.size(); ++at)
        keys.emplace_back(io_entries[at].m_name.toLower(), at);
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return io_entries[a.second].m_name < io_entries[b.second].m_name;
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(io_entries.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(io_entries[key.second]));
    io_entries.swap(sorted);
}

QString AbsoluteFolderPath(const QString& i_folder)
{
    return QDir::cleanPath(QDir::isAbsolutePath(i_folder) ? i_folder : QDir::currentPath() + '/' + i_folder);
}

QString EntryPath(const QString& i_absoluteFolder, const QString& i_name)
{
    return i_absoluteFolder.endsWith('/') ? i_absoluteFolder + i_name : i_absoluteFolder + '/' + i_name;
}
