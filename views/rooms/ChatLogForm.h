#pragma once

#include "ChatLog.h"

#include "store/Data.h"

#include <QString>
#include <QWidget>
#include <memory>

class QTextCursor;
class Ui_ChatLogForm;

// The viewer of one chat log file, of a room or of a private chat: the file
// as read-only plain text (the lines hold other users' raw text), the lines
// logged while it is open, a search forwards and backwards with the current
// match highlighted, and the "Clear Log" and "Open Log Folder" actions. It is
// bound to its room or user by a "chat_log_form" item, which the log writers
// use to pass new lines on.
class ChatLogForm : public QWidget {
    Q_OBJECT

public:
    ChatLogForm(const QString& i_path, QWidget* ip_parent);
    ~ChatLogForm() override;

    // Appends one line that was just logged, trimmed.
    void AddLine(const QString& i_line);

    // The viewer bound to the room or user item, or null.
    static ChatLogForm* BoundTo(const Item& i_owner);
    static void Bind(ChatLogForm* ip_viewer, const Item& i_owner);
    // Logs the line for the room or user of that name when its setting
    // ("log_room_chat" or "log_private_chat") is "yes", and then passes it on
    // to the owner item's open viewer, whether or not the file was written.
    static void LogLine(ChatLog::Kind i_kind, const QString& i_name, const Item& i_owner, const QString& i_line);

public slots:
    void OnSearchTextChanged(QString i_text);
    void OnSearchForward();
    void OnSearchBack();
    void OnActionTriggered(QWidget* ip_widget, QString i_action);

private:
    bool Load(const QString& i_path);
    void MarkFind();
    void MarkSearchButtons();
    void ClearFind();
    void Step(bool i_forward);
    bool FindFrom(QTextCursor& io_cursor, bool i_backward) const;
    bool HasMatchFrom(int i_position, bool i_backward) const;

    std::unique_ptr<Ui_ChatLogForm> mp_ui;
    QString m_path;
    // The start of the match marked last in this search, or -1.
    int m_markedMatch = -1;
};
