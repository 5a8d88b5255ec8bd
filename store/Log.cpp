#include "Log.h"

#include "Clock.h"
#include "Data.h"
#include "LogSink.h"
#include "TextDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

LogSink* installedSink = nullptr;
qint64 nextLogOrder = 0;

// A setting's text, read without creating anything and without throwing
// when the settings types are not declared.
QString SettingText(std::string_view i_key)
{
    Type* keys = d.HasType("global");
    Type* values = d.HasType("global_value");
    if (!keys || !values || keys->IsNull())
        return QString();
    const Item key = keys->HasItem(Value(i_key));
    return key.IsNull() ? QString() : key.Body()->HasItem(values).AsString();
}

QString BuildLine(const QString& i_stamp, int i_level, const QString& i_text)
{
    const int indent = i_level > 1 ? 3 * (i_level - 1) : 0;
    return "[" + i_stamp + "] " + QString(indent, QLatin1Char(' ')) + i_text;
}

// The value type of a record attribute, when declared so that a record can use it.
Type* AttributeType(Type* ip_record, const char* i_name)
{
    Type* type = d.HasType(i_name);
    if (!type || type->IsNull() || !ip_record->FindRelation(type))
        return nullptr;
    return type;
}

// Makes the "item_log" record of one line and connects it to the item, when
// the Diagnostics types are declared and the item's type takes records.
void RecordForItem(const QString& i_area, int i_level, const QString& i_text, const Item& i_item)
{
    Type* record = d.HasType("item_log");
    if (i_item.IsNull() || !record || !record->IsNull() || !i_item.GetType()->FindRelation(record))
        return;
    Type* time = AttributeType(record, "log_time");
    Type* area = AttributeType(record, "log_area");
    Type* level = AttributeType(record, "log_level");
    Type* text = AttributeType(record, "log_text");
    Type* order = AttributeType(record, "log_order");
    if (!time || !area || !level || !text || !order)
        return;
    const Item entry = record->NewItem();
    entry += time->NewItem(Value(ToTextDate(Clock::Obj().CurrentDateTime())));
    entry += area->NewItem(Value(i_area));
    entry += level->NewItem(Value(i_level));
    entry += text->NewItem(Value(i_text));
    entry += order->NewItem(Value(nextLogOrder++));
    i_item += entry;
}

// Appends the line (after the header when it opened the area's page) to the
// area's file, in Latin-1 with "?" for other characters. The folder is never
// created; a file that cannot be opened is skipped.
void AppendToFile(const QString& i_area, const QString& i_stamp, const QString& i_line, bool i_opened)
{
    const QString folder = LogFolder();
    if (i_area.contains(QLatin1Char('/')) || !QFileInfo(folder).isDir())
        return;
    QByteArray bytes;
    if (i_opened)
        bytes += QString("* Logging started at %1\n").arg(i_stamp).toLatin1();
    bytes += i_line.toLatin1() + '\n';
    const QByteArray path = QFile::encodeName(folder + "/" + i_area + ".log");
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    (void)written;
    ::close(fd);
}

} // namespace

LogSink* InstallLogSink(LogSink* ip_sink)
{
    LogSink* previous = installedSink;
    installedSink = ip_sink;
    return previous;
}

void ResetLogOrder()
{
    nextLogOrder = 0;
}

// Log files may hold other users' names and messages: they live in the
// user's private data folder, not loose in the home folder.
QString LogFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/lark-client-logs";
}

void Log(const QString& i_area, int i_level, const QString& i_text, const Item& i_item)
{
    try {
        if (!installedSink || SettingText("show_diagnostics") != QLatin1String("yes"))
            return;
        const QString stamp = ToTextDate(Clock::Obj().CurrentDateTime());
        const QString line = BuildLine(stamp, i_level, i_text);
        const bool opened = installedSink->AppendLine(i_area, line);
        if (SettingText("user_level_logging") != QLatin1String("yes"))
            return;
        RecordForItem(i_area, i_level, i_text, i_item);
        AppendToFile(i_area, stamp, line, opened);
    } catch (...) {
        // A log line is never worth a failure of the caller.
    }
}
