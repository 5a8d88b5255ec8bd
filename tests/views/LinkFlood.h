#pragma once

// A long session of chat lines with links of their own, for the room and the
// private chat views' tests. Every distinct link is a format of its own, and
// the toolkit keeps a document's formats after the text that used them is
// gone: cut again and again at its size cap, a view must end up holding about
// what a fresh copy of its text needs, not one format per link it ever
// showed, and the text it shows intact.

#include "RoomSessionWire.h"

#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QtTest>
#include <functional>

namespace LinkFlood {

const int kLines = 600;
const int kLinksPerLine = 20;
const int kBatch = 50;

// "line N" and the line's links.
inline QString Text(int i_line)
{
    QString text = QString("line %1").arg(i_line);
    for (int link = 0; link < kLinksPerLine; ++link)
        text += QString(" http://example.org/%1/%2").arg(i_line).arg(link);
    return text;
}

// Sends every line as the frame i_frame makes of its text, a batch at a time,
// each batch waited for.
inline bool Push(RoomSessionWire& io_wire, const std::function<std::pair<quint32, QByteArray>(const QString&)>& i_frame)
{
    for (int first = 0; first < kLines; first += kBatch) {
        std::vector<std::pair<quint32, QByteArray>> lines;
        for (int n = first; n < first + kBatch; ++n)
            lines.push_back(i_frame(Text(n)));
        if (!io_wire.Push(lines, 120000))
            return false;
    }
    return true;
}

// The view after the session: about the formats a copy of its text needs,
// the same text as that copy, the last line's last link at its end, and its
// HTML text within the cap.
inline void VerifyFormatsFollowTheText(QTextBrowser* ip_view)
{
    QTextDocument copy;
    QTextCursor(&copy).insertFragment(QTextDocumentFragment(ip_view->document()));
    const int needed = copy.allFormats().size();
    const int held = ip_view->document()->allFormats().size();
    QVERIFY2(held <= 2 * needed + 1024, qPrintable(QString("%1 formats held, %2 needed").arg(held).arg(needed)));
    QVERIFY(held < kLines * kLinksPerLine / 2);
    QCOMPARE(ip_view->toHtml(), copy.toHtml());
    QVERIFY(ip_view->toPlainText().endsWith(
        QString("http://example.org/%1/%2").arg(kLines - 1).arg(kLinksPerLine - 1)));
    QVERIFY(ip_view->toHtml().length() <= 250000 + 5000);
}

} // namespace LinkFlood
