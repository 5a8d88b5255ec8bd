#pragma once

#include "store/Data.h"

#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>

class QTreeWidgetItem;
class Ui_RoomsForm;

// The Rooms tab: the list of the rooms the client knows of, with their user
// counts, rooms with a role of the user first; and one tab for every room
// the user is in. A double click on a room's name or the list's menu asks
// the server to enter it; the room's window opens when the server confirms.
// Closing a room's tab deletes its window, which leaves the room.
class RoomsForm : public QWidget, public DataHandler {
    Q_OBJECT

public:
    explicit RoomsForm(QWidget* ip_parent = nullptr);
    ~RoomsForm() override;

    // Declares the room list's types and action sets, lists the rooms known
    // so far and follows the store. Once, after the load.
    void Init();

    // Store handlers, each with the room item.
    void OnRoomAdded(Item i_room);
    void OnRoomUserCountChanged(Item i_room);
    void OnBecomingRoomOwner(Item i_room);
    void OnBecomingRoomOperator(Item i_room);
    void OnBecomingRoomMember(Item i_room);
    void OnLosingRoomRole(Item i_room);
    void OnEnteredRoom(Item i_room);

public slots:
    void OnToolBarActionTriggered(QWidget* ip_widget, QString i_action);
    void OnConnected();
    void OnPrivateRoomAddEnabled(bool i_enabled);
    void OnRoomListContextMenuRequested(QPoint i_point);
    void OnEnterRoom();
    void OnRoomTabClosed(int i_index);
    void OnRoomListItemDoubleClicked(QTreeWidgetItem* ip_item, int i_column);

private:
    void DeclareTypes();
    void RegisterRoomPath(TypeName i_child, PathNodeRelation i_relation, void (RoomsForm::*i_handler)(Item));
    void DeclareActionSets();
    void SortSoon();
    void SetRoleFont(const Item& i_room, const std::function<void(QFont&)>& i_change);
    void ShowRoomView(const QString& i_room, TypeName i_binding, const char* i_icon,
                      const std::function<QWidget*()>& i_make);
    void GiveUpMembership(const QString& i_room);
    void GiveUpOwnership(const QString& i_room);
    void Sort();

    std::unique_ptr<Ui_RoomsForm> mp_ui;
    bool m_sortPending = false;
};
