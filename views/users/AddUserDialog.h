#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class Ui_AddUserDialog;

// Adds a typed user name to the user list once the server has said that the
// user exists. While an answer is awaited the name is read-only and the
// button disabled; there is no time-out. The dialog stays open for a
// further name and deletes itself when closed.
class AddUserDialog : public QDialog {
    Q_OBJECT

public:
    explicit AddUserDialog(QWidget* ip_parent);
    ~AddUserDialog() override;

public slots:
    void OnAddUserClicked();
    // Every answer of the server to an add-user request comes here; only the
    // one for exactly the pending name is taken.
    void OnAddUserResponse(QString i_user, bool i_exists);

private:
    void SetWaiting(bool i_waiting);

    std::unique_ptr<Ui_AddUserDialog> mp_ui;
    QString m_pendingName;
};
