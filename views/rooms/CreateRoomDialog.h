#pragma once

#include <QDialog>
#include <memory>

class Ui_CreateRoomDialog;

// Enters a room by the name typed, creating it on the server when it does
// not exist, optionally as a private room. At most one exists at a time
// (createRoomDialog). Closing it only hides it, with what was typed; a
// submitted name ends it.
class CreateRoomDialog : public QDialog {
    Q_OBJECT

public:
    explicit CreateRoomDialog(QWidget* ip_parent);
    ~CreateRoomDialog() override;

private slots:
    void OnButtonClicked();

private:
    std::unique_ptr<Ui_CreateRoomDialog> mp_ui;
};

extern CreateRoomDialog* createRoomDialog;
