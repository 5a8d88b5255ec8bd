#pragma once

#include <QObject>
#include <QString>

class QMenu;

// The user menu of one user, appended to a menu in any view. For now it has
// the one entry "Message user", which opens the chat with the user. The
// object serves the entries, so it must live until the menu has closed.
class UserMenuOptions : public QObject {
    Q_OBJECT

public:
    UserMenuOptions(QMenu* ip_menu, const QString& i_user, QObject* ip_parent);

public slots:
    void OnMessageUser();

private:
    QString m_user;
};
