#pragma once

#include "ChatLine.h"

#include "store/Data.h"

#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>

class QTabWidget;
class Ui_ChatForm;

// The window of the private chat with one user, a page of the Chat tab. It
// shows the lines received and sent with the partner's away and available
// lines, sends what the user types, raises an event and logs every line,
// offers the partner's user menu on the view and opens the partner's chat
// log as a tab beside the chats. While it exists the partner's user item is
// bound to it ("user_chat_widget").
class ChatForm : public QWidget, public DataHandler {
    Q_OBJECT

public:
    ChatForm(const QString& i_user, QTabWidget* ip_tabWidget, QWidget* ip_parent);
    ~ChatForm() override;

    QString User() const { return m_user; }
    // One line of the conversation: the sender is the partner for a received
    // line and the own user name for a sent one.
    void AddChat(const QString& i_sender, const QString& i_text);
    // Brings the window forward with the focus in its entry line.
    void Focus();

    // Path handlers on the partner's "is_away" flag.
    void OnUserAway(Item i_user);
    void OnUserAvailable(Item i_user);

public slots:
    void OnEnter();
    void CheckChatInactivity();
    void OnContextMenuRequested(QPoint i_point);
    void OnURLClicked(QUrl i_url);
    void OnActionTriggered(QWidget* ip_widget, QString i_action);

protected:
    void showEvent(QShowEvent* ip_event) override;

private:
    void AddStatusMessage(const QString& i_text);
    void LogChat(const QString& i_line);
    void OpenChatLog();
    void RegisterAwayHandler(PathNodeRelation i_relation, void (ChatForm::*i_handler)(Item));

    std::unique_ptr<Ui_ChatForm> mp_ui;
    QString m_user;
    Item m_userItem;
    ChatConversation m_conversation;
    QTabWidget* mp_tabWidget;
};
