#pragma once

#include <QDateTime>
#include <QString>

class QTextEdit;

// How one line of chat becomes HTML in a chat view, and the conversation
// state that marks where a conversation starts and ends. Room windows and
// private chat windows share these; the settings and colours are read anew
// for every line.
namespace ChatLine {

// The colour of a colour setting as "#rrggbb", or empty when it has none.
QString ColorSetting(const char* i_key);

// "h:mm:ss" and "MMM d h:mm:ss ap", written in the C locale so that a time
// reads the same under any language setting.
// The colour of a colour setting as "#rrggbb", read now; empty when it has none.
QString ChatColor(const char* i_key);
QString ShortTime(const QDateTime& i_time);
QString LongTime(const QDateTime& i_time);

// Whether the trimmed text is an action line ("/me " then the action).
bool IsAction(const QString& i_trimmedText);
// The status text of an action line: the sender, one space, the action.
QString ActionText(const QString& i_sender, const QString& i_trimmedText);

// The HTML of a chat line of the sender at the time, before links are turned
// into anchors: the time stamp of the "chat_timestamps" mode, the bracketed
// sender and the text, bold in the own colour when the sender is the user.
QString ChatHtml(const QString& i_sender, const QString& i_text, const QDateTime& i_now);
// The HTML of a status line before links become anchors, and with them.
QString StatusMarkup(const QString& i_text);
QString StatusHtml(const QString& i_text);

// Log entries: "[time][sender] text" and "[time] * status".
QString ChatLogEntry(const QDateTime& i_now, const QString& i_sender, const QString& i_text);
QString ActionLogEntry(const QDateTime& i_now, const QString& i_statusText);

// Appends the HTML as a paragraph of its own at the end of the view, and
// keeps the view at its bottom when it was there.
void AppendHtml(QTextEdit* ip_view, const QString& i_html);
// Appends as above while the view's HTML text is at most 250000 characters
// long. Beyond that the view is cut first: its first 50000 characters of
// HTML text go, and the rest of the line they end in, and the view is
// rebuilt from what remains with its updates off, so the cut costs one
// repaint and the view stays bounded however many lines come.
void AppendWithinCap(QTextEdit* ip_view, const QString& i_html);

} // namespace ChatLine

// Whether a conversation is running in a chat window, and when its last
// chat line came. A window starts idle, so its first line starts one.
class ChatConversation {
public:
    // A chat line came at i_now. Returns the "Chat started " status text to
    // show first, or an empty text.
    QString OnChatLine(const QDateTime& i_now);
    // The half-minute check. Returns the "Chat ended " status text to show,
    // or an empty text.
    QString CheckInactivity(const QDateTime& i_now);

    bool m_chatActive = false;
    QDateTime m_lastChatTime;
};
