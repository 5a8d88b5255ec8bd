#pragma once

#include <QString>
#include <QtGlobal>

// The build number of this program: its build date as yyyymmdd.
extern qint64 g_currentVersion;

// A build number as "year.month.day" without leading zeros, 20131106 giving
// "2013.11.6".
QString BuildNumberText(qint64 i_version);
// A build number as the date "Build month/day/year" without leading zeros,
// 20131106 giving "Build 11/6/2013".
QString BuildDateText(qint64 i_version);
