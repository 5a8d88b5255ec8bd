#include "UserMenuOptions.h"

#include "views/rooms/ChatsForm.h"

#include <QMenu>

UserMenuOptions::UserMenuOptions(QMenu* ip_menu, const QString& i_user, QObject* ip_parent)
    : QObject(ip_parent), m_user(i_user)
{
    if (!ip_menu->isEmpty())
        ip_menu->addSeparator();
    connect(ip_menu->addAction("Message user"), &QAction::triggered, this, &UserMenuOptions::OnMessageUser);
}

void UserMenuOptions::OnMessageUser()
{
    if (chatsForm)
        chatsForm->OpenChatForm(m_user);
}
