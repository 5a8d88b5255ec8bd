#include "LogPage.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>

namespace {
// Lines kept per page; older ones are dropped so a long run stays responsive.
const int maxLinesPerPage = 20000;
}

QTextBrowser* NewLogPage(QWidget* ip_parent)
{
    auto* page = new QTextBrowser(ip_parent);
    page->setOpenLinks(false);
    page->setOpenExternalLinks(false);
    page->setUndoRedoEnabled(false);
    page->document()->setMaximumBlockCount(maxLinesPerPage);
    return page;
}

void AppendLogLine(QTextBrowser* ip_page, const QString& i_line)
{
    QScrollBar* bar = ip_page->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextDocument* document = ip_page->document();
    QTextCursor cursor(document);
    // One edit block: the layout runs once per line, not once per step.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (document->blockCount() > 1 || !document->firstBlock().text().isEmpty())
        cursor.insertBlock();
    cursor.insertText(i_line);
    cursor.endEditBlock();
    if (atEnd)
        bar->setValue(bar->maximum());
}

QString FormatLogLine(const QString& i_stamp, int i_level, const QString& i_text)
{
    const int indent = i_level > 1 ? 3 * (i_level - 1) : 0;
    return "[" + i_stamp + "] " + QString(indent, QLatin1Char(' ')) + i_text;
}
