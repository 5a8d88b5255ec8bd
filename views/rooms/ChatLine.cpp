// Chat lines as HTML, status lines, log entries and the conversation state.
#include "ChatLine.h"

#include "ChatViewLength.h"

#include "store/Data.h"
#include "store/GeneralFunctions.h"
#include "ui_services/SettingValue.h"

#include <QLocale>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

const QLatin1String kActionPrefix("/me ");
// A conversation ends after this much silence.
const qint64 kInactivityMs = 300000;
// The size cap of a chat view, in characters of its HTML text, and what a cut drops.
const int kViewCap = 250000;
const int kCutChars = 50000;

QString Color(const char* i_key)
{
    return ChatLine::ColorSetting(i_key);
}

QString Font(const char* i_colorKey, const QString& i_html)
{
    return QString("<font color=\"%1\">%2</font>").arg(Color(i_colorKey), i_html);
}

QString TimeStamp(const QDateTime& i_now)
{
    const QString mode = SettingValue("chat_timestamps");
    if (mode == QLatin1String("per_message_short"))
        return "[" + Font("chat_timestamp", ChatLine::ShortTime(i_now)) + "]";
    if (mode == QLatin1String("per_message_long"))
        return "[" + Font("chat_timestamp", ChatLine::LongTime(i_now)) + "]";
    return QString();
}

bool ActivityBased()
{
    return SettingValue("chat_timestamps") == QLatin1String("activity_based");
}

} // namespace

namespace ChatLine {

QString ColorSetting(const char* i_key)
{
    Type* keys = d.HasType("color_setting");
    if (!keys)
        return QString();
    return keys->HasItem(Value(i_key))["color_setting_value"].AsString();
}

QString ShortTime(const QDateTime& i_time)
{
    return QLocale::c().toString(i_time, QStringLiteral("h:mm:ss"));
}

QString LongTime(const QDateTime& i_time)
{
    return QLocale::c().toString(i_time, QStringLiteral("MMM d h:mm:ss ap"));
}

bool IsAction(const QString& i_trimmedText)
{
    return i_trimmedText.startsWith(kActionPrefix);
}

QString ActionText(const QString& i_sender, const QString& i_trimmedText)
{
    return QString("%1 %2").arg(i_sender, i_trimmedText.mid(kActionPrefix.size()).trimmed());
}

QString ChatHtml(const QString& i_sender, const QString& i_text, const QDateTime& i_now)
{
    QString html = TimeStamp(i_now);
    html += "[" + Font("chat_username", EscapeHTML(i_sender)) + "] ";
    if (i_sender == SettingValue("username"))
        html += "<b>" + Font("chat_own_messages", EscapeHTML(i_text)) + "</b>";
    else
        html += EscapeHTML(i_text);
    return html;
}

QString StatusMarkup(const QString& i_text)
{
    return "* " + Font("chat_status", EscapeHTML(i_text));
}

QString StatusHtml(const QString& i_text)
{
    return ConvertLinks(StatusMarkup(i_text));
}

QString ChatLogEntry(const QDateTime& i_now, const QString& i_sender, const QString& i_text)
{
    return QString("[%1][%2] %3").arg(LongTime(i_now), i_sender, i_text);
}

QString ActionLogEntry(const QDateTime& i_now, const QString& i_statusText)
{
    return QString("[%1] * %2").arg(LongTime(i_now), i_statusText);
}

void AppendHtml(QTextEdit* ip_view, const QString& i_html)
{
    QScrollBar* bar = ip_view->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    QTextCursor cursor(ip_view->document());
    cursor.movePosition(QTextCursor::End);
    if (!ip_view->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertHtml(i_html);
    if (atBottom)
        bar->setValue(bar->maximum());
}

// The cap is checked against the view's HTML text as the view renders it
// back, counted line by line rather than rendered again. The cut drops the
// first kCutChars characters of that text and the rest of the line they end
// in: the header and whole leading paragraphs, removed from the document
// itself, which keeps the remaining paragraphs as they were. Only when the cut
// ends inside the last line (one paragraph larger than the rest of the cap)
// is the remaining HTML text rebuilt as a block of its own.
void AppendWithinCap(QTextEdit* ip_view, const QString& i_html)
{
    ChatViewLength& length = ChatViewLength::Of(ip_view);
    if (length.Length() <= kViewCap) {
        length.Append(i_html);
        return;
    }
    ip_view->setUpdatesEnabled(false);
    if (!length.CutFront(kCutChars)) {
        const QString rest = ip_view->toHtml().mid(kCutChars);
        ip_view->clear();
        AppendHtml(ip_view, rest);
    }
    length.Append(i_html);
    ip_view->setUpdatesEnabled(true);
}

} // namespace ChatLine

QString ChatConversation::OnChatLine(const QDateTime& i_now)
{
    m_lastChatTime = i_now;
    if (m_chatActive)
        return QString();
    m_chatActive = true;
    return ActivityBased() ? "Chat started " + ChatLine::LongTime(i_now) : QString();
}

QString ChatConversation::CheckInactivity(const QDateTime& i_now)
{
    if (!m_chatActive || m_lastChatTime.msecsTo(i_now) < kInactivityMs)
        return QString();
    m_chatActive = false;
    return ActivityBased() ? "Chat ended " + ChatLine::LongTime(m_lastChatTime) : QString();
}

QString ChatLine::ChatColor(const char* i_key)
{
    return Color(i_key);
}
