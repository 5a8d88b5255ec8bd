#pragma once

#include "store/Data.h"

#include <QDialog>
#include <memory>

class Ui_MessageUsersDialog;

// One message to many users: the text, a choice of recipients (the user
// list's users, the users downloading from us who are online, or one group
// of the user list) and the names of the chosen recipients. Send computes
// the recipients anew and sends the one message; the dialog then closes and
// is deleted.
class MessageUsersDialog : public QDialog {
    Q_OBJECT

public:
    explicit MessageUsersDialog(QWidget* ip_parent);
    ~MessageUsersDialog() override;

    // Makes the dialog when there is none, then shows it either way, so that
    // an open dialog keeps its text.
    static void Open(QWidget* ip_parent);

public slots:
    void OnSendMessageClicked();
    void PopulateUserList();

private:
    ItemSet TargetUsers() const;

    std::unique_ptr<Ui_MessageUsersDialog> mp_ui;
};

extern MessageUsersDialog* messageUsersDialog;
