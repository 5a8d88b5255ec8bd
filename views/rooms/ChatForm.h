#pragma once

#include <QStringList>
#include <QWidget>

// The private chat with one user. For now it only keeps the lines added to
// it, in order; rendering, logging and events come with the chat view.
class ChatForm : public QWidget {
    Q_OBJECT

public:
    ChatForm(const QString& i_user, QWidget* ip_parent = nullptr);

    QString User() const;
    // One message of the chat, written by i_user.
    void AddChat(const QString& i_user, const QString& i_text);
    // The lines added so far, each as "user: text".
    QStringList Lines() const;

private:
    QString m_user;
    QStringList m_lines;
};
