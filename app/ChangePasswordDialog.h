#pragma once

#include <QDialog>

class Ui_ChangePasswordDialog;

// Asks the server to change the password of the current account. The stored
// password changes only when the server confirms the change.
class ChangePasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit ChangePasswordDialog(QWidget* ip_parent = nullptr);
    ~ChangePasswordDialog() override;
    ChangePasswordDialog(const ChangePasswordDialog&) = delete;
    ChangePasswordDialog& operator=(const ChangePasswordDialog&) = delete;

public slots:
    void OnOkClicked();
    void OnCancelClicked();

private:
    Ui_ChangePasswordDialog* mp_ui;
};
