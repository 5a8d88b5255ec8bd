// The running length of a chat view's HTML text.
#include "ChatViewLength.h"

#include "ChatLine.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <numeric>

namespace {

const QLatin1String kParagraphStart("\n<p");
const QLatin1String kBodyEnd("</body>");
// Formats a document may hold beyond twice those its last rebuild kept.
const int kSpareFormats = 1024;

} // namespace

ChatViewLength& ChatViewLength::Of(QTextEdit* ip_view)
{
    QTextDocument* document = ip_view->document();
    auto* tracker = document->findChild<ChatViewLength*>(QString(), Qt::FindDirectChildrenOnly);
    if (!tracker)
        tracker = new ChatViewLength(ip_view);
    return *tracker;
}

ChatViewLength::ChatViewLength(QTextEdit* ip_view)
    : QObject(ip_view->document()), mp_view(ip_view), mp_document(ip_view->document())
{
    m_scratch.setUndoRedoEnabled(false);
    connect(mp_document, &QTextDocument::contentsChange, this, &ChatViewLength::OnContentsChange);
}

int ChatViewLength::Length()
{
    if (m_stale || !m_shape.m_valid || mp_document->defaultFont() != m_measuredFont)
        Measure();
    return m_length;
}

// A line put into an empty view, or into one that changed behind the tracker's
// back, is measured with the whole (small or changed) document.
void ChatViewLength::Append(const QString& i_html)
{
    // Brought up to date first, so that only the new line is left to count.
    bool countable = !mp_document->isEmpty();
    if (countable) {
        Length();
        countable = m_shape.m_valid;
    }
    const int blocksBefore = mp_document->blockCount();
    m_editing = true;
    ChatLine::AppendHtml(mp_view, i_html);
    m_editing = false;
    if (!countable || !MeasureAppended(i_html, mp_document->blockCount() - blocksBefore))
        m_stale = true;
}

bool ChatViewLength::CutFront(int i_chars)
{
    if (!m_shape.m_valid || m_stale)
        Measure();
    if (!m_shape.m_valid)
        return false;
    // The first paragraph whose leading line feed lies at or after i_chars.
    int at = m_shape.m_header;
    int dropped = 0;
    const int count = int(m_shape.m_paragraphs.size());
    while (dropped < count && at < i_chars)
        at += m_shape.m_paragraphs[size_t(dropped++)];
    if (dropped == 0 || dropped >= count)
        return false;
    m_editing = true;
    QTextCursor cut(mp_document);
    cut.setPosition(mp_document->findBlockByNumber(dropped).position(), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    if (mp_document->allFormats().size() > 2 * m_formatsInUse + kSpareFormats)
        DropUnusedFormats();
    m_editing = false;
    m_shape.m_paragraphs.erase(m_shape.m_paragraphs.begin(), m_shape.m_paragraphs.begin() + dropped);
    m_length -= at - m_shape.m_header;
    return true;
}

// The header ends where the first paragraph's line begins and the footer
// starts at the body's end tag; every paragraph's line starts with a line
// feed and holds no other. Anything else leaves the shape invalid, and the
// tracker then measures the whole text every time.
ChatViewLength::Shape ChatViewLength::ShapeOf(const QString& i_html, int i_paragraphs)
{
    Shape shape;
    const int bodyEnd = i_html.lastIndexOf(kBodyEnd);
    if (bodyEnd < 0)
        return shape;
    int end = bodyEnd;
    for (int n = 0; n < i_paragraphs; ++n) {
        const int start = i_html.lastIndexOf(QLatin1Char('\n'), end - 1);
        if (start < 0 || !i_html.midRef(start).startsWith(kParagraphStart))
            return shape;
        shape.m_paragraphs.push_front(end - start);
        end = start;
    }
    shape.m_header = end;
    shape.m_footer = i_html.length() - bodyEnd;
    shape.m_valid = true;
    return shape;
}

void ChatViewLength::Measure()
{
    const QString html = mp_document->toHtml();
    m_length = html.length();
    m_shape = ShapeOf(html, mp_document->blockCount());
    m_measuredFont = mp_document->defaultFont();
    m_stale = false;
}

// The new line alone behind an empty paragraph of a document with the view's
// defaults renders as the same paragraphs as in the view: a paragraph's line
// depends on its own formats and the document's defaults only.
bool ChatViewLength::MeasureAppended(const QString& i_html, int i_added)
{
    m_scratch.clear();
    if (m_scratch.defaultFont() != mp_document->defaultFont())
        m_scratch.setDefaultFont(mp_document->defaultFont());
    if (m_scratch.defaultStyleSheet() != mp_document->defaultStyleSheet())
        m_scratch.setDefaultStyleSheet(mp_document->defaultStyleSheet());
    QTextCursor cursor(&m_scratch);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertHtml(i_html);
    if (m_scratch.blockCount() != i_added + 1)
        return false;
    const Shape alone = ShapeOf(m_scratch.toHtml(), m_scratch.blockCount());
    m_scratch.clear();
    if (!alone.m_valid)
        return false;
    const auto added = alone.m_paragraphs.begin() + 1;
    m_shape.m_paragraphs.insert(m_shape.m_paragraphs.end(), added, alone.m_paragraphs.end());
    m_length += std::accumulate(added, alone.m_paragraphs.end(), 0);
    return true;
}

// The same paragraphs in the same formats, so the HTML text and its shape are
// unchanged. The copy is filled as a document of its own, with no layout to
// keep up while it grows, and then shown in place of the old one: about a
// third of the cost of refilling the shown document.
void ChatViewLength::DropUnusedFormats()
{
    QScrollBar* bar = mp_view->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    auto* fresh = new QTextDocument(mp_view);
    fresh->setUndoRedoEnabled(mp_document->isUndoRedoEnabled());
    fresh->setDefaultFont(mp_document->defaultFont());
    fresh->setDefaultStyleSheet(mp_document->defaultStyleSheet());
    fresh->setDefaultTextOption(mp_document->defaultTextOption());
    fresh->setDocumentMargin(mp_document->documentMargin());
    fresh->setIndentWidth(mp_document->indentWidth());
    fresh->setUseDesignMetrics(mp_document->useDesignMetrics());
    QTextCursor(fresh).insertFragment(QTextDocumentFragment(mp_document));
    QTextDocument* old = mp_document;
    // The view deletes the document it made itself; an earlier copy is ours.
    const bool ours = old->parent() == mp_view;
    disconnect(old, nullptr, this, nullptr);
    setParent(fresh);
    mp_document = fresh;
    connect(fresh, &QTextDocument::contentsChange, this, &ChatViewLength::OnContentsChange);
    mp_view->setDocument(fresh);
    if (ours)
        delete old;
    m_formatsInUse = fresh->allFormats().size();
    if (atBottom)
        bar->setValue(bar->maximum());
}

void ChatViewLength::OnContentsChange()
{
    if (!m_editing)
        m_stale = true;
}
