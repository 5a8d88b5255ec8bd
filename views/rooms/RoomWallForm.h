#pragma once

#include "store/Data.h"

#include <QString>
#include <QWidget>
#include <memory>

class Ui_RoomWallForm;

// The wall of a room: its users' posted texts, newest first, each with its
// author; and a line to post the user's own text. It follows the room's
// tickers in the store and shows them again whenever one comes or goes.
class RoomWallForm : public QWidget, public DataHandler {
    Q_OBJECT

public:
    RoomWallForm(const QString& i_room, QWidget* ip_parent);
    ~RoomWallForm() override;

    // Path handlers with the ticker item.
    void OnNewTicker(Item i_ticker);
    void OnTickerGone(Item i_ticker);

public slots:
    void OnEnterPressed();
    void UpdateText();

private:
    void UpdateSoon();

    std::unique_ptr<Ui_RoomWallForm> mp_ui;
    QString m_room;
    Item m_roomItem;
    bool m_updatePending = false;
};
