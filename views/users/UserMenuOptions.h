#pragma once

#include <QObject>
#include <QString>

class QMenu;

// The common menu of a user, added to a menu: for now its first entry,
// "Message user", which opens the private chat with the user.
class UserMenuOptions : public QObject {
    Q_OBJECT

public:
    UserMenuOptions(QMenu* ip_menu, const QString& i_user, QObject* ip_parent);

public slots:
    void OnMessageUser();

private:
    QString m_user;
};
