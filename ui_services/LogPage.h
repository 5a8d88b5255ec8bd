#pragma once

#include <QString>

class QTextBrowser;
class QWidget;

// A page of diagnostic lines: read-only, following no links, keeping the
// newest lines up to a cap. Lines are shown as plain text, never as markup,
// since they carry names and texts of other users.
QTextBrowser* NewLogPage(QWidget* ip_parent);
void AppendLogLine(QTextBrowser* ip_page, const QString& i_line);

// The line format of the diagnostic log: "[" + time stamp + "] ", three
// spaces for each level above 1, then the text.
QString FormatLogLine(const QString& i_stamp, int i_level, const QString& i_text);
