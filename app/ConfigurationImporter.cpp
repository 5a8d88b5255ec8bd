#include "ConfigurationImporter.h"

#include "store/Data.h"
#include "store/QFileStreamer.h"

#include <QFile>
#include <set>
#include <string>

namespace {

// The file: an i32 count, then as many u32-length byte strings, each name
// cut at its first NUL and kept as raw bytes; the readers refuse counts and
// lengths above the stream bound. Repeated names count once, in byte order.
bool ReadNames(const QString& i_fileName, std::set<std::string>& o_names)
{
    QFile file(i_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QFileStreamer stream(&file);
    return stream.Read(o_names);
}

// Gives the user a user-list entry unless it already has one, which then
// keeps its group memberships.
void AddToUserList(const std::string& i_name)
{
    const Item user = d.GetType("user")->GetItem(Value(i_name));
    if (user["in_user_list"].IsNull())
        user.NewItem("in_user_list");
}

} // namespace

bool ConfigurationImporter::ImportUserList(const QString& i_fileName)
{
    if (!d.HasType("user") || !d.HasType("in_user_list"))
        return false;
    // The whole file is read before anything is written, so a file that
    // breaks off adds nobody.
    std::set<std::string> names;
    if (!ReadNames(i_fileName, names))
        return false;
    for (const std::string& name : names)
        AddToUserList(name);
    return true;
}
