#include "GiftPrivilegesDialog.h"

#include "server/Server.h"
#include "ui_GiftPrivilegesDialog.h"
#include "ui_services/Prompts.h"

GiftPrivilegesDialog::GiftPrivilegesDialog(const QString& i_user, QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(std::make_unique<Ui_GiftPrivilegesDialog>()), m_user(i_user)
{
    mp_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Gift Privileges to " + i_user);
    // Up to four digits: at most 9999 days.
    mp_ui->daysEdit->setInputMask("0000");
    connect(mp_ui->giftButton, &QPushButton::clicked, this, &GiftPrivilegesDialog::OnGiftClicked);
}

GiftPrivilegesDialog::~GiftPrivilegesDialog() = default;

// No days, no gift. A gift can only go out while logged in; otherwise the
// user is told that nothing was sent and the dialog stays open with the
// number, so the gift can be sent once the login is back.
void GiftPrivilegesDialog::OnGiftClicked()
{
    const int days = mp_ui->daysEdit->text().toInt();
    if (days == 0)
        return;
    if (!gp_server || !gp_server->IsConnected()) {
        Prompts::Obj().Information(this, tr("Privileges Not Gifted"),
                                   tr("You are not logged in to the Larkspur server, so nothing was "
                                      "sent: %1 has not been given any days.")
                                       .arg(m_user));
        return;
    }
    gp_server->GiftPrivileges(m_user, days);
    deleteLater();
}
