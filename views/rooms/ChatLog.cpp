// Where the chat logs lie and how an entry is appended to one.
#include "ChatLog.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kLogsFolder("/Larkspur Chat Logs");

// Makes the folder, owner-only, when it is missing. A failure is not looked
// at: it shows when the file cannot be opened.
void MakeFolder(const QString& i_path)
{
    ::mkdir(QFile::encodeName(i_path).constData(), S_IRWXU);
}

bool WriteAll(int i_fd, const QByteArray& i_bytes)
{
    const char* data = i_bytes.constData();
    qint64 left = i_bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(i_fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

namespace ChatLog {

QString Folder(Kind i_kind)
{
    return QDir::homePath() + kLogsFolder + (i_kind == Kind::Room ? "/Rooms" : "/Users");
}

QString FileName(const QString& i_name)
{
    QString name = i_name;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(0), QLatin1Char('_'));
    return name + ".log";
}

QString FilePath(Kind i_kind, const QString& i_name)
{
    return Folder(i_kind) + "/" + FileName(i_name);
}

bool Append(Kind i_kind, const QString& i_name, const QString& i_entry)
{
    MakeFolder(QDir::homePath() + kLogsFolder);
    MakeFolder(Folder(i_kind));
    const QByteArray path = QFile::encodeName(FilePath(i_kind, i_name));
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, i_entry.toUtf8() + '\n');
    ::close(fd);
    return written;
}

} // namespace ChatLog
