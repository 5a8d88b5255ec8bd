#include "ChangePasswordDialog.h"

#include "server/Server.h"
#include "ui_ChangePasswordDialog.h"
#include "ui_services/Prompts.h"

ChangePasswordDialog::ChangePasswordDialog(QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(new Ui_ChangePasswordDialog)
{
    mp_ui->setupUi(this);
    connect(mp_ui->okButton, &QPushButton::clicked, this, &ChangePasswordDialog::OnOkClicked);
    connect(mp_ui->cancelButton, &QPushButton::clicked, this, &ChangePasswordDialog::OnCancelClicked);
}

ChangePasswordDialog::~ChangePasswordDialog()
{
    delete mp_ui;
}

// The request can only go out while logged in. Otherwise the user is told
// that nothing was sent and the dialog stays open with the new password, so
// Ok can be pressed again once the login is back.
void ChangePasswordDialog::OnOkClicked()
{
    const QString password = mp_ui->passwordEdit->text().trimmed();
    if (password.isEmpty())
        return;
    if (!gp_server || !gp_server->IsConnected()) {
        Prompts::Obj().Information(this, tr("Password Not Changed"),
                                   tr("You are not logged in to the Larkspur server, so the new "
                                      "password was not sent. Your password is unchanged."));
        return;
    }
    gp_server->ChangePassword(password);
    accept();
}

void ChangePasswordDialog::OnCancelClicked()
{
    reject();
}
