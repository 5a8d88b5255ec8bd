#include "BuildVersion.h"

qint64 g_currentVersion = 0;

QString BuildNumberText(qint64 i_version)
{
    return QString("%3.%1.%2")
        .arg((i_version % 10000) / 100)
        .arg(i_version % 100)
        .arg(i_version / 10000);
}
