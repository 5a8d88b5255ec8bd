#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class ChatForm;

// The Chat tab: one private chat per user. For now it only finds or makes
// the chat of a user; the tabs and their handlers come with the chat views.
class ChatsForm : public QWidget {
    Q_OBJECT

public:
    explicit ChatsForm(QWidget* ip_parent = nullptr);
    ~ChatsForm() override;

    // Registers the handlers on users going online and offline; nothing yet.
    void Init();
    // The chat with i_user, made on the first call.
    ChatForm* GetChatForm(const QString& i_user);
    // The chat with i_user, brought to the front with the focus.
    void OpenChatForm(const QString& i_user);

private:
    QHash<QString, QPointer<ChatForm>> m_chats;
};

extern ChatsForm* chatsForm;
