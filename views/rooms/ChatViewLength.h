#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QTextDocument>
#include <deque>

class QTextEdit;

// Keeps the length of a chat view's HTML text (what the view renders back with
// toHtml) while lines are appended at its end and cut from its top, so that
// the size cap is checked at the cost of the new line rather than of the
// whole document. Any other change of the document is noticed and the text is
// measured once again in full. A cut also keeps the document's formats
// bounded: the toolkit keeps every format a document ever held, one for each
// distinct link among them, so now and then the cut rebuilds the document
// from what it shows, which leaves only the formats still in use.
class ChatViewLength : public QObject {
    Q_OBJECT

public:
    // The tracker of the view's document, made on first use and deleted with
    // the document.
    static ChatViewLength& Of(QTextEdit* ip_view);

    // The length of the document's HTML text now.
    int Length();
    // Appends the HTML as a paragraph of its own at the end of the view (as
    // ChatLine::AppendHtml) and counts what it adds.
    void Append(const QString& i_html);
    // Removes the leading paragraphs that end before the first line feed at
    // or after i_chars characters of the HTML text, that feed included.
    // Returns false, changing nothing, when that feed does not begin a
    // paragraph (the cut would fall inside the last one).
    bool CutFront(int i_chars);

private:
    // The document's HTML text cut where each paragraph begins: a header,
    // one line per paragraph that starts with its line feed, and a footer.
    struct Shape {
        bool m_valid = false;
        int m_header = 0;
        std::deque<int> m_paragraphs;
        int m_footer = 0;
    };

    explicit ChatViewLength(QTextEdit* ip_view);
    static Shape ShapeOf(const QString& i_html, int i_paragraphs);
    void Measure();
    bool MeasureAppended(const QString& i_html, int i_added);
    void OnContentsChange();
    void DropUnusedFormats();

    QTextEdit* mp_view;
    QTextDocument* mp_document;
    // A document with the view's defaults where each new line is put alone to
    // render its paragraphs.
    QTextDocument m_scratch;
    Shape m_shape;
    int m_length = 0;
    // The formats the document held after its last rebuild.
    int m_formatsInUse = 0;
    QFont m_measuredFont;
    bool m_stale = true;
    bool m_editing = false;
};
