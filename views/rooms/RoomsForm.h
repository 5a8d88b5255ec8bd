#pragma once

#include <QWidget>

// The Rooms tab: the room list and one tab per joined room. For now an empty
// page that offers the calls the main window makes on it.
class RoomsForm : public QWidget {
    Q_OBJECT

public:
    explicit RoomsForm(QWidget* ip_parent = nullptr);

    // Declares the room list's types and action set; nothing yet.
    void Init();
};
