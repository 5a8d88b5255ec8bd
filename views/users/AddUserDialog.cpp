/*
 * Checks a typed name, asks the server about it and lists the user when the answer is yes. The
 * click handler stores the name it asked for, and the response handler compares each answer with
 * it. That stored name is the whole request state: empty means nothing is awaited, so one request
 * runs at a time.
 */
#include "AddUserDialog.h"

#include "server/Server.h"
#include "store/Data.h"
#include "ui_AddUserDialog.h"

namespace {

bool IsListed(const QString& i_name)
{
    return d.GetType("user")->HasItem(Value(i_name)).IsConnected("in_user_list");
}

} // namespace

AddUserDialog::AddUserDialog(QWidget* ip_parent) : QDialog(ip_parent), mp_ui(std::make_unique<Ui_AddUserDialog>())
{
    mp_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(mp_ui->addFriendButton, &QPushButton::clicked, this, &AddUserDialog::OnAddUserClicked);
    if (gp_server)
        connect(gp_server, &Server::AddUserResponse, this, &AddUserDialog::OnAddUserResponse);
}

AddUserDialog::~AddUserDialog() = default;

// The checks in this order: an empty name, then the login, then the list.
void AddUserDialog::OnAddUserClicked()
{
    const QString name = mp_ui->userNameEdit->text().trimmed();
    if (name.isEmpty()) {
        mp_ui->statusEdit->setText("User name must not be empty.");
        return;
    }
    if (!gp_server || !gp_server->IsConnected()) {
        mp_ui->statusEdit->setText("Must be online to add a user to your list.");
        return;
    }
    if (IsListed(name)) {
        mp_ui->statusEdit->setText("User already in list.");
        return;
    }
    mp_ui->statusEdit->setText("Adding user...");
    SetWaiting(true);
    // Set before the request goes out, so that the answer finds the name it must match.
    m_pendingName = name;
    gp_server->AddUser(name);
}

void AddUserDialog::OnAddUserResponse(QString i_user, bool i_exists)
{
    // Clearing the name after the first match makes a repeated answer for the same user fall out
    // here.
    if (m_pendingName.isEmpty() || i_user != m_pendingName)
        return;
    SetWaiting(false);
    m_pendingName.clear();
    if (!i_exists) {
        mp_ui->statusEdit->setText("User name does not exist.");
        return;
    }
    // Reached only for an existing user, so an unknown name leaves no list entry.
    d.GetType("user")->GetItem(Value(i_user)).NewItem("in_user_list");
    mp_ui->statusEdit->setText("User added to list.");
}

void AddUserDialog::SetWaiting(bool i_waiting)
{
    mp_ui->userNameEdit->setReadOnly(i_waiting);
    mp_ui->addFriendButton->setEnabled(!i_waiting);
}
