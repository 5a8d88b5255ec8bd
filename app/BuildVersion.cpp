#include "BuildVersion.h"

qint64 g_currentVersion = 0;

namespace {

// Fills %1 with the month, %2 with the day and %3 with the year of the build.
QString FormatBuildNumber(const QString& i_pattern, qint64 i_version)
{
    return i_pattern.arg((i_version % 10000) / 100).arg(i_version % 100).arg(i_version / 10000);
}

} // namespace

QString BuildNumberText(qint64 i_version)
{
    return FormatBuildNumber("%3.%1.%2", i_version);
}

QString BuildDateText(qint64 i_version)
{
    return FormatBuildNumber("Build %1/%2/%3", i_version);
}
