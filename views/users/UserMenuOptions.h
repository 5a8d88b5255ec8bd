#pragma once

#include "store/Item.h"

#include <QObject>
#include <QString>

class QMenu;
class Server;

// The actions on one user, appended to a context menu by every view that
// shows user names: chat, the user list and its groups, browsing, offering
// files, information, note, online alert, gifting privileges, unsharing,
// ignoring, membership and operator status in the own private rooms, and the
// user's log. The entries reflect the store when the menu is built; each
// slot looks the user (and room) up again when it runs and does nothing for
// what has gone meanwhile. The object serves the entries, so it must live
// until the menu has closed.
class UserMenuOptions : public QObject {
    Q_OBJECT

public:
    UserMenuOptions(QMenu* ip_menu, const QString& i_user, QObject* ip_parent);

public slots:
    void OnMessageUser();
    void OnSetUserGroups();
    void OnAddUser();
    void OnRemoveUser();
    void OnBrowseUser();
    void OnUploadToUser();
    void OnUserLog();
    void OnUnshareFilesFromUser();
    void OnReshareFilesWithUser();
    void OnIgnoreUser();
    void OnUnignoreUser();
    void OnAddUserMembership();
    void OnRemoveUserMembership();
    void OnAddUserOperatorship();
    void OnRemoveUserOperatorship();
    void OnUserNote();
    void OnGetUserInfo();
    void OnGiftPrivileges();
    void OnAddRemoveOnlineAlert();

private:
    // The user's item, never created here; null when it does not exist.
    Item User() const;
    void AddUserEntries(QMenu* ip_menu, const Item& i_user);
    void AddSharingEntries(QMenu* ip_menu, const Item& i_user);
    // The "Private Rooms" submenu, when the own account owns or operates any.
    void AddPrivateRooms(QMenu* ip_menu, const Item& i_user);
    void AddOwnedRoom(QMenu* ip_rooms, const Item& i_room, const Item& i_user);
    void AddOperatedRoom(QMenu* ip_rooms, const Item& i_room, const Item& i_user);
    void AddMembershipEntry(QMenu* ip_room, const Item& i_room, const Item& i_user);
    // Sends the request with the room of the triggering entry and the user.
    void SendRoomRequest(void (Server::*i_request)(const QString&, const QString&));

    QString m_user;
};
