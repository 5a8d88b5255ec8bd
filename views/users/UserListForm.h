#pragma once

#include "peers/PeerRoute.h"
#include "store/Data.h"
#include "store/DataLoadedEventHandler.h"

#include <QIcon>
#include <QPoint>
#include <QString>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;
class Ui_UserListForm;
class UserInfoForm;

// The Users tab: the own user list with presence, statistics, groups and
// notes, the Unshared, Ignored and Online Alerts lists, and one information
// tab per user asked about. The lists are built from the loaded store and
// from then on follow it through path handlers; every row is bound to its
// user by a node item valued by the row's address. It also answers other
// users' requests for the own user information.
class UserListForm : public QWidget, public DataHandler, public DataLoadedEventHandler {
    Q_OBJECT

public:
    explicit UserListForm(QWidget* ip_parent = nullptr);
    ~UserListForm() override;

    // Before the load: the saved online-alert flag.
    void Init();
    // After the load: the lists, then the handlers, the actions and the
    // information exchange.
    void DataLoaded() override;

    // The user's information view, opened with a request when there is none.
    UserInfoForm* GetUserInfoForm(const QString& i_user);

    // Path handlers, each given the user item (UserListRows.cpp).
    void OnUserOnline(Item i_user);
    void OnUserOffline(Item i_user);
    void OnUserAddedToList(Item i_user);
    void OnUserRemovedFromList(Item i_user);
    void OnUserUnshared(Item i_user);
    void OnUserReshared(Item i_user);
    void OnUserIgnored(Item i_user);
    void OnUserUnignored(Item i_user);
    void OnUserNoteChanged(Item i_user);
    void OnUserNoteRemoved(Item i_user);
    void OnUserOnlineAlertAdded(Item i_user);
    void OnUserOnlineAlertRemoved(Item i_user);
    void OnUserGroupAdded(Item i_user);
    void OnUserGroupRemoved(Item i_user);
    void OnUserSharedFileCount(Item i_user);
    void OnUserAverageSpeed(Item i_user);

public slots:
    void OnActionBarTriggered(QWidget* ip_widget, QString i_action);
    void OnUserListContextMenuRequested(QPoint i_point);
    void OnUnsharedListContextMenuRequested(QPoint i_point);
    void OnIgnoredListContextMenuRequested(QPoint i_point);
    void OnOnlineAlertListContextMenuRequested(QPoint i_point);
    void OnUserInfoTabCloseRequested(int i_index);
    // Answers a peer's request on the route it came by.
    void OnUserInfoRequested(QString i_user, PeerRoute i_route);
    void OnUserItemDoubleClicked(QTreeWidgetItem* ip_item, int i_column);
    void OnConnected();

private:
    void ConnectLists();
    void DeclareNodeTypes();
    void BuildLists();
    void RegisterRowHandlers();
    void RegisterStatisticsHandlers();
    void DeclareActionSet();
    void RegisterUserPath(std::initializer_list<std::pair<const char*, PathNodeRelation>> i_path,
                          void (UserListForm::*i_handler)(Item));
    void RemoveRowBindings();

    // Rows (UserListRows.cpp).
    void AddUserListRow(const Item& i_user);
    void AddSideRow(QTreeWidget* ip_list, const char* i_nodeType, const Item& i_user);
    void AddOnlineAlertRow(const Item& i_user);
    void RemoveRow(const char* i_nodeType, const Item& i_user);
    void ShowNote(const Item& i_user);
    void UpdateUserGroupsDisplay(const Item& i_user);
    void SetAlertRowIcon(const Item& i_user, const QIcon& i_icon);
    // Sorts the User List once control returns to the event loop, however
    // many changes asked for it before; a burst of presence reports then
    // costs one sort.
    void SortUserListSoon();
    void SortUserList();
    static QTreeWidgetItem* RowOf(const char* i_nodeType, const Item& i_user);
    void ShowUserMenu(QTreeWidget* ip_list, QPoint i_point);

    Ui_UserListForm* mp_ui;
    QIcon m_onlineIcon;
    QIcon m_offlineIcon;
    QIcon m_noteIcon;
    bool m_sortPending = false;
    bool m_loaded = false;
};

extern UserListForm* userListForm;
