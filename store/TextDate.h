#pragma once

#include <QDateTime>
#include <QString>

// The English text-date form of a time stamp ("Tue Mar 5 07:08:09 2024"),
// written in the C locale so that it reads the same, and parses back, under
// any language setting of the desktop.
QString ToTextDate(const QDateTime& i_time);
QDateTime FromTextDate(const QString& i_text);
