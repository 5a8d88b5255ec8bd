#include "LoginAsDialog.h"

#include "server/Server.h"
#include "store/Settings.h"
#include "ui_LoginAsDialog.h"

LoginAsDialog::LoginAsDialog(bool i_firstStart, QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(new Ui_LoginAsDialog)
{
    mp_ui->setupUi(this);
    mp_ui->usernameEdit->setText(Settings::Get("username"));
    mp_ui->passwordEdit->setText(Settings::Get("password"));
    if (i_firstStart)
        setWindowTitle(tr("Set Username/Password"));
    connect(mp_ui->loginButton, &QPushButton::clicked, this, &LoginAsDialog::OnLoginClicked);
    connect(mp_ui->cancelButton, &QPushButton::clicked, this, &LoginAsDialog::OnCancelClicked);
    mp_ui->usernameEdit->setFocus();
}

LoginAsDialog::~LoginAsDialog()
{
    delete mp_ui;
}

// Blank fields are refused without a word; the server judges the rest at login.
void LoginAsDialog::OnLoginClicked()
{
    const QString name = mp_ui->usernameEdit->text().trimmed();
    const QString password = mp_ui->passwordEdit->text().trimmed();
    if (name.isEmpty() || password.isEmpty())
        return;
    Settings::Set("username", name);
    Settings::Set("password", password);
    // Does nothing while a login is under way or established.
    if (gp_server)
        gp_server->Connect();
    accept();
}

void LoginAsDialog::OnCancelClicked()
{
    reject();
}
