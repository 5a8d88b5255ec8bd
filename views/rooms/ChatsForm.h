#pragma once

#include "store/Data.h"

#include <QWidget>
#include <memory>

class ChatForm;
class Ui_ChatsForm;

// The Chat tab: one tab per user with whom a private chat is open, its page
// the user's chat window. It is the one place where chat windows are found or
// made. Which user has which window is held in the store ("user" bound to
// "user_chat_widget"), and the tab icon follows the user's presence.
class ChatsForm : public QWidget, public DataHandler {
    Q_OBJECT

public:
    explicit ChatsForm(QWidget* ip_parent = nullptr);
    ~ChatsForm() override;

    // Registers the presence handlers; called once after the store is loaded.
    void Init();
    // The chat window of the user, made with its tab (at the end, neither
    // current nor focused) when there is none; the user is then tracked.
    ChatForm* GetChatForm(const QString& i_user);
    // As GetChatForm, then brings the window forward with the focus.
    void OpenChatForm(const QString& i_user);

    // Path handlers on the users' "is_online" flag.
    void OnUserOnline(Item i_user);
    void OnUserOffline(Item i_user);

public slots:
    void OnChatTabClosed(int i_index);

private:
    void SetPresenceIcon(const Item& i_user, const char* i_icon);

    std::unique_ptr<Ui_ChatsForm> mp_ui;
};

extern ChatsForm* chatsForm;
