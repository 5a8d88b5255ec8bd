#include "CreateRoomDialog.h"

#include "server/Server.h"
#include "ui_CreateRoomDialog.h"

CreateRoomDialog* createRoomDialog = nullptr;

CreateRoomDialog::CreateRoomDialog(QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(std::make_unique<Ui_CreateRoomDialog>())
{
    createRoomDialog = this;
    mp_ui->setupUi(this);
    connect(mp_ui->createRoomButton, &QPushButton::clicked, this, &CreateRoomDialog::OnButtonClicked);
}

CreateRoomDialog::~CreateRoomDialog()
{
    if (createRoomDialog == this)
        createRoomDialog = nullptr;
}

// A blank name does nothing. Otherwise the join request goes and the dialog
// ends: it is let go at once, so that the next request makes a new one, and
// deleted once its button has finished delivering the click.
void CreateRoomDialog::OnButtonClicked()
{
    const QString name = mp_ui->roomNameEdit->text().trimmed();
    if (name.isEmpty())
        return;
    if (gp_server)
        gp_server->EnterRoom(name, mp_ui->createPrivateCheckBox->isChecked());
    if (createRoomDialog == this)
        createRoomDialog = nullptr;
    hide();
    deleteLater();
}
