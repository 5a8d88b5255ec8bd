/*
 * Saves, lists, prunes and maps snapshot files named by a prefix, a dot and digits. CommitSnapshot
 * writes and syncs a temporary file and only then renames it, so its half-written output does not
 * carry a snapshot name. ListSnapshots sorts newest first, and PruneSnapshots relies on that order
 * to choose what to delete. Failed saves throw, while listing and mapping pass over files they
 * cannot use.
 */
#include "SnapshotFiles.h"

#include "Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole snapshot is read front to back: map it in one go rather than
// taking a fault for every page.
#ifdef MAP_POPULATE
constexpr int mapAhead = MAP_POPULATE;
#else
constexpr int mapAhead = 0;
#endif

QByteArray Native(const QString& i_path)
{
    return QFile::encodeName(i_path);
}

bool AllDigits(const QString& i_text)
{
    return !i_text.isEmpty() && std::all_of(i_text.begin(), i_text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// The name of a save's temporary file, after the snapshot prefix: mkstemp's
// six random letters or digits take the place of the X's. No snapshot name
// (all digits) and, most likely, no file of the user's takes this form.
const QString temporaryInfix = QStringLiteral(".unfinished-save.");
constexpr int temporaryRandomLength = 6;

bool LetterOrDigit(QChar i_char)
{
    return (i_char >= QLatin1Char('a') && i_char <= QLatin1Char('z')) ||
           (i_char >= QLatin1Char('A') && i_char <= QLatin1Char('Z')) ||
           (i_char >= QLatin1Char('0') && i_char <= QLatin1Char('9'));
}

// Whether the name is one that CommitSnapshot gives its temporary file.
bool IsTemporaryName(const QString& i_name, const QString& i_baseName)
{
    const QString start = i_baseName + temporaryInfix;
    // The exact length leaves room for the random part alone: for the base name "data" the start
    // has 21 characters, so only names of 27 go on to the letter check.
    if (i_name.size() != start.size() + temporaryRandomLength || !i_name.startsWith(start))
        return false;
    const QString random = i_name.mid(start.size());
    return std::all_of(random.begin(), random.end(), LetterOrDigit);
}

bool Trusted(const struct stat& i_status, SnapshotTrust i_trust)
{
    if (!S_ISREG(i_status.st_mode))
        return false;
    if (i_trust == SnapshotTrust::OwnFolder)
        return true;
    // Outside OwnFolder the file must also belong to the effective user and be closed to writing
    // by group and others: mode 0644 passes, 0664 does not.
    return i_status.st_uid == ::geteuid() && (i_status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Numbers of any length compare by value: fewer significant digits is smaller.
bool NumberGreater(const QString& a, const QString& b)
{
    // Drops leading zeros but keeps the last digit, so "007" gives "7" and "000" gives "0". Once
    // the lengths are equal, text order is number order.
    auto significant = [](const QString& i_digits) {
        int start = 0;
        while (start < i_digits.size() - 1 && i_digits[start] == QLatin1Char('0'))
            ++start;
        return i_digits.mid(start);
    };
    const QString x = significant(a);
    const QString y = significant(b);
    return x.size() != y.size() ? x.size() > y.size() : x > y;
}

bool NewerFirst(const SnapshotEntry& a, const SnapshotEntry& b)
{
    if (a.m_modifiedSecs != b.m_modifiedSecs)
        return a.m_modifiedSecs > b.m_modifiedSecs;
    // File times are compared in whole seconds, so saves within one second are ordered by the
    // number in their names.
    return NumberGreater(a.m_number, b.m_number);
}

// Asks the system to put the folder's changed entries on disk, so that a rename can survive a
// crash. Errors are ignored, because the snapshot already has its final name by then.
void SyncFolder(const QString& i_folder)
{
    const int fd = ::open(Native(i_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Writes through i_write into the open descriptor, syncs and closes it; on
// failure removes i_path and throws.
void WriteAndClose(int i_fd, const QString& i_path, const std::function<void(SnapshotWriter&)>& i_write,
                   bool i_removeOnFailure)
{
    // The descriptor is closed on success and on failure alike, so callers must not close it
    // again.
    try {
        SnapshotWriter writer(i_fd);
        i_write(writer);
        writer.Sync();
    } catch (...) {
        ::close(i_fd);
        if (i_removeOnFailure)
            ::unlink(Native(i_path).constData());
        throw;
    }
    // close can report a write error that did not show earlier, so its failure counts as a failed
    // save.
    if (::close(i_fd) != 0) {
        if (i_removeOnFailure)
            ::unlink(Native(i_path).constData());
        throw DataSaveFailure();
    }
}

QString UnusedSnapshotPath(const QString& i_prefix)
{
    qint64 ms = Clock::Obj().CurrentMSecsSinceEpoch();
    QString path = QString("%1.%2").arg(i_prefix).arg(ms);
    // Two saves within one millisecond, or a clock that stands still, still
    // get distinct names.
    while (QFileInfo::exists(path)) {
        // Moves at least one number forward on each try: if 1000 is taken and the clock still says
        // 1000, 1001 is next.
        ms = std::max(ms + 1, Clock::Obj().CurrentMSecsSinceEpoch());
        path = QString("%1.%2").arg(i_prefix).arg(ms);
    }
    return path;
}

} // namespace

QList<SnapshotEntry> ListSnapshots(const QString& i_folder, const QString& i_baseName, SnapshotTrust i_trust)
{
    QList<SnapshotEntry> entries;
    const QString start = i_baseName + QLatin1Char('.');
    const QStringList names =
        QDir(i_folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::NoSort);
    for (const QString& name : names) {
        // With the base name "data", "data.123" passes, while "data." and "data.12a" do not.
        if (!name.startsWith(start) || !AllDigits(name.mid(start.size())))
            continue;
        const QString path = i_folder + QLatin1Char('/') + name;
        struct stat status;
        // lstat describes the entry itself, so a symbolic link fails the regular-file test instead
        // of being followed.
        if (::lstat(Native(path).constData(), &status) != 0 || !Trusted(status, i_trust))
            continue;
        entries.append(SnapshotEntry{path, name.mid(start.size()), qint64(status.st_mtime)});
    }
    std::sort(entries.begin(), entries.end(), NewerFirst);
    return entries;
}

bool MakePrivateFolder(const QString& i_folder)
{
    const QFileInfo info(i_folder);
    // A folder that already exists keeps its permissions.
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    // Missing parents are made first; the recursion ends at the root, which is its own parent.
    if (parent != info.absoluteFilePath() && !MakePrivateFolder(parent))
        return false;
    const QByteArray path = Native(info.absoluteFilePath());
    // Another process may have made the folder since the check above, which is as good as making
    // it here.
    if (::mkdir(path.constData(), 0700) != 0)
        return errno == EEXIST && QFileInfo(i_folder).isDir();
    // The umask can take bits away from mkdir's mode, so the mode is set again explicitly.
    return ::chmod(path.constData(), 0700) == 0;
}

QString CommitSnapshot(const QString& i_prefix, const std::function<void(SnapshotWriter&)>& i_write)
{
    const QString folder = QFileInfo(i_prefix).absolutePath();
    // The temporary file sits beside its target because rename cannot cross file systems. mkstemp
    // fills in the X's in place, so pattern holds the real name afterwards.
    QByteArray pattern = Native(i_prefix + temporaryInfix + QString(temporaryRandomLength, QLatin1Char('X')));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw DataSaveFailure();
    const QString temporary = QFile::decodeName(pattern);
    // RemoveStaleTemporaries only deletes files with exactly this mode.
    if (::fchmod(fd, 0600) != 0) {
        ::close(fd);
        ::unlink(pattern.constData());
        throw DataSaveFailure();
    }
    WriteAndClose(fd, temporary, i_write, true);
    // The number is picked after writing, so it reflects when the save finished, not when it
    // began.
    const QString path = UnusedSnapshotPath(i_prefix);
    if (::rename(pattern.constData(), Native(path).constData()) != 0) {
        ::unlink(pattern.constData());
        throw DataSaveFailure();
    }
    SyncFolder(folder);
    return path;
}

void WriteFileDirectly(const QString& i_path, const std::function<void(SnapshotWriter&)>& i_write)
{
    // Existing content is cut off at once, and a failed write leaves the partial file in place.
    // The mode applies only when the file is created.
    const int fd = ::open(Native(i_path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DataSaveFailure();
    WriteAndClose(fd, i_path, i_write, false);
}

// Temporary files of saves that were killed before their rename: only names
// that the saver gives them, and only private files of this user, as the
// saver makes them.
static void RemoveStaleTemporaries(const QString& i_folder, const QString& i_baseName)
{
    const QStringList names = QDir(i_folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    for (const QString& name : names) {
        if (!IsTemporaryName(name, i_baseName))
            continue;
        const QString path = i_folder + QLatin1Char('/') + name;
        struct stat status;
        if (::lstat(Native(path).constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::geteuid() || (status.st_mode & 0777) != 0600)
            continue;
        QFile::remove(path);
    }
}

void PruneSnapshots(const QString& i_prefix, const QString& i_keep, const QDateTime& i_now)
{
    const QFileInfo prefix(i_prefix);
    // The temporary file of a save still in progress would match too, so do not prune while
    // another save with this prefix is running.
    RemoveStaleTemporaries(prefix.absolutePath(), prefix.fileName());
    const qint64 now = i_now.toSecsSinceEpoch();
    const QString keep = QFileInfo(i_keep).absoluteFilePath();
    int kept = 0;
    for (const SnapshotEntry& entry : ListSnapshots(prefix.absolutePath(), prefix.fileName(), SnapshotTrust::OwnFolder)) {
        if (QFileInfo(entry.m_path).absoluteFilePath() == keep)
            continue;
        // Files dated after i_now are deleted without using up a place; of the others, the two
        // newest stay besides i_keep. With i_keep the newest and B, C and D older, kept reaches 1,
        // 2 and 3, so D goes.
        if (entry.m_modifiedSecs > now || ++kept > 2)
            QFile::remove(entry.m_path);
    }
}

MappedSnapshot::MappedSnapshot(const QString& i_path, SnapshotTrust i_trust)
{
    // O_NOFOLLOW makes the open fail on a symbolic link, and the checks below use the open
    // descriptor, so they describe the very file that gets mapped.
    const int fd = ::open(Native(i_path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat status;
    // mmap refuses a length of zero, so an empty file is left unmapped, like one that fails the
    // checks.
    if (::fstat(fd, &status) == 0 && Trusted(status, i_trust) && status.st_size > 0) {
        void* bytes = ::mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE | mapAhead, fd, 0);
        if (bytes != MAP_FAILED) {
            // The mapping stays valid after the descriptor is closed and lasts until the
            // destructor unmaps it.
            mp_bytes = static_cast<const unsigned char*>(bytes);
            m_size = size_t(status.st_size);
        }
    }
    ::close(fd);
}

MappedSnapshot::~MappedSnapshot()
{
    if (mp_bytes)
        ::munmap(const_cast<unsigned char*>(mp_bytes), m_size);
}
