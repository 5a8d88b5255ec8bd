// One icon for each image resource path, made once.
#include "ResourceIcon.h"

#include <QHash>

const QIcon& ResourceIcon(const QString& i_path)
{
    static QHash<QString, QIcon> s_icons;
    auto found = s_icons.find(i_path);
    if (found == s_icons.end())
        found = s_icons.insert(i_path, QIcon(i_path));
    return *found;
}
