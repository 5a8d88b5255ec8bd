#pragma once

#include <QDialog>

class Ui_LoginAsDialog;

// Asks for the login name and password, stores them and starts a login.
// Shown at the first start (no user name stored yet) and, while logged out,
// from the tool bar; run with exec() by its caller.
class LoginAsDialog : public QDialog {
    Q_OBJECT

public:
    // i_firstStart only chooses the title.
    LoginAsDialog(bool i_firstStart, QWidget* ip_parent = nullptr);
    ~LoginAsDialog() override;
    LoginAsDialog(const LoginAsDialog&) = delete;
    LoginAsDialog& operator=(const LoginAsDialog&) = delete;

private slots:
    void OnLoginClicked();
    void OnCancelClicked();

private:
    Ui_LoginAsDialog* mp_ui;
};
