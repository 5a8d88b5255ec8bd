#include "ChangeListeningPortDialog.h"

#include "store/Settings.h"
#include "ui_ChangeListeningPortDialog.h"
#include "ui_services/Prompts.h"

ChangeListeningPortDialog::ChangeListeningPortDialog(QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(new Ui_ChangeListeningPortDialog)
{
    mp_ui->setupUi(this);
    // A first digit from 1 to 9, then up to four more: no leading zero.
    mp_ui->portEdit->setInputMask("D9999");
    mp_ui->portEdit->setText(Settings::Get("listening_port"));
    connect(mp_ui->changeButton, &QPushButton::clicked, this, &ChangeListeningPortDialog::OnChangeClicked);
    connect(mp_ui->cancelButton, &QPushButton::clicked, this, &ChangeListeningPortDialog::OnCancelClicked);
}

ChangeListeningPortDialog::~ChangeListeningPortDialog()
{
    delete mp_ui;
}

// The comparison is with the port in use, not with a pending one, so a
// pending port may be chosen again.
void ChangeListeningPortDialog::OnChangeClicked()
{
    const int port = mp_ui->portEdit->text().toInt();
    if (port < 1 || port > 65535) {
        Prompts::Obj().Information(this, tr("Invalid Port Number"),
                                   tr("Port number must be in the range of 1 to 65535."));
        return;
    }
    if (port == Settings::Get("listening_port").toInt()) {
        Prompts::Obj().Information(this, tr("Port Number Not Changed"), tr("Port number has not been changed."));
        return;
    }
    Settings::Set("new_listening_port", QString::number(port));
    Prompts::Obj().Information(this, tr("Change to Listening Port Pending"),
                               tr("Changes to the listening port will take effect after a client restart."));
    accept();
}

void ChangeListeningPortDialog::OnCancelClicked()
{
    reject();
}
