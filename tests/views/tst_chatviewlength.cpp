// The running length of a chat view's HTML text: after every kind of line,
// after cuts at the cap and after changes made behind its back, it equals the
// length of the text the view renders back.
#include "store/GeneralFunctions.h"
#include "views/rooms/ChatLine.h"
#include "views/rooms/ChatViewLength.h"

#include <QTextBrowser>
#include <QtTest>

namespace {

// Lines of the shapes chat views get: markup of every kind the renderer
// writes, links, escapes, runs of spaces, text outside the basic plane, right
// to left, a paragraph separator that makes two paragraphs of one line, an
// empty line, and long lines that bring the view to its cap quickly.
QStringList Lines()
{
    const QString para(QChar(0x2029));
    return {
        "[<font color=\"#0066ff\">12:00:00</font>][<font color=\"#0033ff\">bob</font>] hi",
        "[<font color=\"#0033ff\">alice</font>] <b><font color=\"#00aaff\">mine</font></b>",
        ConvertLinks("see http://example.org/a?b=1&amp;c=2 and https://x.org"),
        "* <font color=\"#339933\">bob waves</font>",
        "a &nbsp; &nbsp;b &lt;i&gt; &amp;",
        QString::fromUtf8("\xf0\x9f\x98\x80 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xe4\xbd\xa0\xe5\xa5\xbd"),
        "one" + para + "two",
        "",
        QString(3000, 'w'),
        ConvertLinks("[bob] " + QString(1200, 'v') + " http://example.org/" + QString(400, 'p')),
    };
}

} // namespace

class TestChatViewLength : public QObject {
    Q_OBJECT

private slots:
    void lengthFollowsAppendsAndCuts();
    void changesBehindItsBackAreMeasuredAgain();
    void rebuildsThatDropFormatsKeepTheText();
};

void TestChatViewLength::lengthFollowsAppendsAndCuts()
{
    QTextBrowser view;
    ChatViewLength& length = ChatViewLength::Of(&view);
    QCOMPARE(&ChatViewLength::Of(&view), &length);
    const QStringList lines = Lines();
    int cuts = 0;
    int blocks = 0;
    for (int n = 0; n < 500; ++n) {
        ChatLine::AppendWithinCap(&view, lines[n % lines.size()]);
        if (view.document()->blockCount() < blocks)
            ++cuts;
        blocks = view.document()->blockCount();
        QCOMPARE(length.Length(), view.toHtml().length());
    }
    QVERIFY(cuts >= 3);
    QVERIFY(view.toHtml().length() < 250000 + 5000);
}

void TestChatViewLength::changesBehindItsBackAreMeasuredAgain()
{
    QTextBrowser view;
    ChatViewLength& length = ChatViewLength::Of(&view);
    const QStringList lines = Lines();
    for (const QString& line : lines)
        ChatLine::AppendWithinCap(&view, line);
    view.append("appended by the toolkit");
    QCOMPARE(length.Length(), view.toHtml().length());
    QFont font = view.document()->defaultFont();
    font.setPointSize(font.pointSize() + 3);
    view.document()->setDefaultFont(font);
    QCOMPARE(length.Length(), view.toHtml().length());
    ChatLine::AppendWithinCap(&view, lines[0]);
    QCOMPARE(length.Length(), view.toHtml().length());
    view.clear();
    ChatLine::AppendWithinCap(&view, lines[1]);
    QCOMPARE(length.Length(), view.toHtml().length());
    view.setHtml("<p>one</p><p>two</p>");
    ChatLine::AppendWithinCap(&view, lines[2]);
    QCOMPARE(length.Length(), view.toHtml().length());
}

// Lines with links of their own, cut again and again: the rebuilds that drop
// the formats of cut lines leave whole lines, in order, and a length that
// still equals the text's.
void TestChatViewLength::rebuildsThatDropFormatsKeepTheText()
{
    QTextBrowser view;
    ChatViewLength& length = ChatViewLength::Of(&view);
    int rebuilds = 0;
    int formats = 0;
    for (int n = 0; n < 400; ++n) {
        QString line = QString("[bob] %1").arg(n);
        for (int link = 0; link < 20; ++link)
            line += QString(" http://example.org/%1/%2").arg(n).arg(link);
        ChatLine::AppendWithinCap(&view, ConvertLinks(line));
        const int now = view.document()->allFormats().size();
        if (now < formats) {
            ++rebuilds;
            QCOMPARE(length.Length(), view.toHtml().length());
            const QStringList shown = view.toPlainText().split('\n');
            const int first = shown.first().section(' ', 1, 1).toInt();
            for (int kept = 0; kept < shown.size(); ++kept)
                QVERIFY(shown[kept].startsWith(QString("[bob] %1 http").arg(first + kept)));
            QCOMPARE(first + shown.size() - 1, n);
        }
        formats = now;
    }
    QVERIFY(rebuilds >= 2);
    QCOMPARE(length.Length(), view.toHtml().length());
}

QTEST_MAIN(TestChatViewLength)
#include "tst_chatviewlength.moc"
