#include "ChatsForm.h"

#include "ChatForm.h"

#include "ui_services/TabFocus.h"

ChatsForm* chatsForm = nullptr;

ChatsForm::ChatsForm(QWidget* ip_parent) : QWidget(ip_parent)
{
    chatsForm = this;
}

ChatsForm::~ChatsForm()
{
    if (chatsForm == this)
        chatsForm = nullptr;
}

void ChatsForm::Init()
{
}

ChatForm* ChatsForm::GetChatForm(const QString& i_user)
{
    QPointer<ChatForm>& chat = m_chats[i_user];
    if (!chat)
        chat = new ChatForm(i_user, this);
    return chat;
}

void ChatsForm::OpenChatForm(const QString& i_user)
{
    FocusWidgetAndParents(GetChatForm(i_user));
}
