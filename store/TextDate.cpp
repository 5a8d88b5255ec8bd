/*
 * Formats and parses time stamps through one shared pattern, so that what one function writes the
 * other reads.
 */
#include "TextDate.h"

#include <QLocale>

namespace {
const QString textDateFormat = QStringLiteral("ddd MMM d HH:mm:ss yyyy");
}

QString ToTextDate(const QDateTime& i_time)
{
    return QLocale::c().toString(i_time, textDateFormat);
}

QDateTime FromTextDate(const QString& i_text)
{
    return QLocale::c().toDateTime(i_text, textDateFormat);
}
