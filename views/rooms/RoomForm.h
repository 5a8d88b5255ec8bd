#pragma once

#include "ChatLine.h"

#include "store/Data.h"

#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>

class Ui_RoomForm;

// The window of one room the user is in, a tab page of the Rooms tab: the
// room's chat, the entry line and the room's users. Every window receives
// every room line and acts on those of its room: it renders them, holds back
// those with a filter word, keeps its view under a size cap, logs them and
// raises the room's activity event. It marks disconnection and reconnection,
// enters its room again after a reconnection, and asks the server to take the
// user out of the room when it is closed, unless the server did that first.
class RoomForm : public QWidget, public DataHandler {
    Q_OBJECT

public:
    RoomForm(const QString& i_room, QWidget* ip_parent);
    ~RoomForm() override;

    // The set-up that needs the window placed in its tab.
    void Init();

    QString Room() const { return m_room; }

    // Path handlers on the room item.
    void OnLeftRoom(Item i_room);
    void OnRoomAutojoinOn(Item i_room);
    void OnRoomAutojoinOff(Item i_room);
    void OnRoomActivityAlertOn(Item i_room);
    void OnRoomActivityAlertOff(Item i_room);

public slots:
    void OnRoomChat(QString i_room, QString i_user, QString i_chat);
    void OnEnterPressed();
    void OnConnected();
    void OnDisconnected();
    void OnURLClicked(QUrl i_url);
    void CheckChatInactivity();

private:
    void AddStatusMessage(const QString& i_text);
    void AddChatLine(const QString& i_user, const QString& i_text);
    void LogChat(const QString& i_line);
    bool IsMessageFiltered(const QString& i_text) const;
    void RegisterFlagHandler(TypeName i_flag, PathNodeRelation i_relation, void (RoomForm::*i_handler)(Item));
    void ShowFlagTexts();

    std::unique_ptr<Ui_RoomForm> mp_ui;
    QString m_room;
    Item m_roomItem;
    ChatConversation m_conversation;
    bool m_leftRoom = false;
};
