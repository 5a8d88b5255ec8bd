#pragma once

#include "ui_services/TabWidget.h"

// The tab widget of the private chats: a TabWidget and nothing more, so that
// chat tabs colour on activity and hand the focus to their entry lines.
class RoomTabWidget : public TabWidget {
    Q_OBJECT

public:
    explicit RoomTabWidget(QWidget* ip_parent = nullptr);
};
