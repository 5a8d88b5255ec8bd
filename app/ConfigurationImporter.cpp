#include "ConfigurationImporter.h"

#include "store/Data.h"
#include "store/QFileStreamer.h"

#include <QFile>

// The file: an i32 count, then as many u32-length byte strings, each name
// cut at its first NUL and kept as raw bytes; the readers refuse counts and
// lengths above the stream bound. Repeated names count once, in byte order.
bool ConfigurationImporter::ReadUserList(const QString& i_fileName, std::set<std::string>& o_names)
{
    QFile file(i_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QFileStreamer stream(&file);
    return stream.Read(o_names);
}

// A user already listed keeps the entry, and with it its group memberships.
bool ConfigurationImporter::AddToUserList(const std::string& i_name)
{
    if (!d.HasType("user") || !d.HasType("in_user_list"))
        return false;
    const Item user = d.GetType("user")->GetItem(Value(i_name));
    if (user["in_user_list"].IsNull())
        user.NewItem("in_user_list");
    return true;
}

bool ConfigurationImporter::ImportUserList(const QString& i_fileName)
{
    if (!d.HasType("user") || !d.HasType("in_user_list"))
        return false;
    // The whole file is read before anything is written, so a file that
    // breaks off adds nobody.
    std::set<std::string> names;
    if (!ReadUserList(i_fileName, names))
        return false;
    for (const std::string& name : names)
        AddToUserList(name);
    return true;
}
