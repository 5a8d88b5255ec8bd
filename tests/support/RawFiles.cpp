/*
 * Makes and deletes files by raw path bytes, ending the test program when a file cannot be written
 * but passing over failed removals.
 */
#include "RawFiles.h"

#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int RemoveOne(const char* ip_path, const struct stat*, int, struct FTW*)
{
    // Returning 0 whatever remove says keeps nftw walking to the remaining entries.
    std::remove(ip_path);
    return 0;
}

// Enough descriptors for the depth of a test's tree.
constexpr int kOpenFolders = 16;

} // namespace

namespace RawFiles {

void Make(const QByteArray& i_path, const QByteArray& i_content)
{
    // Starting at 1 skips the root slash: "/a/b/c" makes /a, then /a/b. A folder that exists
    // already makes mkdir fail harmlessly.
    for (int slash = i_path.indexOf('/', 1); slash > 0; slash = i_path.indexOf('/', slash + 1))
        ::mkdir(i_path.left(slash).constData(), 0700);
    const int fd = ::open(i_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && ::write(fd, i_content.constData(), size_t(i_content.size())) == i_content.size();
    if (fd >= 0)
        ::close(fd);
    if (!written)
        qFatal("cannot make %s", i_path.constData());
}

void RemoveUnder(const QString& i_folder)
{
    // FTW_DEPTH visits a folder after its contents, since remove needs it empty; FTW_PHYS keeps
    // the walk from following symbolic links out of the tree.
    nftw(QFile::encodeName(i_folder).constData(), RemoveOne, kOpenFolders, FTW_DEPTH | FTW_PHYS);
}

} // namespace RawFiles
