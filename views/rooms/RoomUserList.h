#pragma once

#include "store/Data.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// The users present in one room, in the room window's user list: flag, name
// (bold for operators and the owner, underlined for the owner), note mark,
// file count and speed. Rows follow the users' connections to the room;
// every add or remove also stores the room's user count. A double click opens
// a private chat, a click on the note mark the user's note, and the context
// menu the common user menu.
class RoomUserList : public QObject, public DataHandler {
    Q_OBJECT

public:
    RoomUserList(const Item& i_room, QTreeWidget* ip_list);
    ~RoomUserList() override;

    // Path handlers, each with the user item.
    void OnUserAdded(Item i_user);
    void OnUserRemoved(Item i_user);
    void OnOperatorAdded(Item i_user);
    void OnOperatorRemoved(Item i_user);
    void OnUserNoteChanged(Item i_user);
    void OnUserNoteRemoved(Item i_user);

public slots:
    void OnUserItemClicked(QTreeWidgetItem* ip_item, int i_column);
    void OnUserItemDoubleClicked(QTreeWidgetItem* ip_item, int i_column);
    void OnUserListContextMenuRequested(QPoint i_point);

private:
    QTreeWidgetItem* RowOf(const Item& i_user) const;
    void ShowNewRowsSoon();
    void ShowNewRows();
    QIcon FlagOf(const Item& i_user);
    void SetWeight(const Item& i_user, int i_weight);
    void SetNoteIcon(const Item& i_user, bool i_note);
    void StoreUserCount();
    void Register(PathNode* ip_root, void (RoomUserList::*i_handler)(Item));

    Item m_room;
    QTreeWidget* mp_list;
    // The rows by user name, so that a large room's join does not search the
    // list for every user.
    QHash<QString, QTreeWidgetItem*> m_rows;
    // Rows made but not yet in the list: the list sorts itself after every
    // turn that adds rows, so the users of a large join, which arrive over
    // many turns, go in together once the server's burst is handled.
    std::vector<QTreeWidgetItem*> m_newRows;
    // The flags shown, by country code: one icon each, however many rows.
    QHash<QString, QIcon> m_flags;
    bool m_showPosted = false;
};
