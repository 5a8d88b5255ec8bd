#include "ChatForm.h"

ChatForm::ChatForm(const QString& i_user, QWidget* ip_parent) : QWidget(ip_parent), m_user(i_user)
{
}

QString ChatForm::User() const
{
    return m_user;
}

void ChatForm::AddChat(const QString& i_user, const QString& i_text)
{
    m_lines.append(i_user + ": " + i_text);
}

QStringList ChatForm::Lines() const
{
    return m_lines;
}
