// The dialog that sends one text to a chosen set of users in one server message.
#include "MessageUsersDialog.h"

#include "server/Server.h"
#include "ui_MessageUsersDialog.h"
#include "ui_services/Prompts.h"
#include "ui_services/ShownNameDelegate.h"

MessageUsersDialog* messageUsersDialog = nullptr;

namespace {

enum Target { AllListed = 0, Downloading = 1 };

ItemSet UsersOf(const ItemSet& i_listed)
{
    return i_listed.GetItems("user");
}

ItemSet ListedUsers()
{
    Type* listed = d.HasType("in_user_list");
    return listed ? UsersOf(listed->GetItems()) : ItemSet();
}

// Each user once, however many uploads they have.
ItemSet DownloadingUsers()
{
    Type* uploads = d.HasType("upload_entry");
    return uploads ? uploads->GetItems().GetItems("user").Connected("is_online") : ItemSet();
}

// A group deleted since the dialog opened has no users.
ItemSet GroupUsers(const QString& i_group)
{
    Type* groups = d.HasType("user_list_group");
    if (!groups)
        return ItemSet();
    const Item group = groups->HasItem(Value(i_group));
    return group.IsNull() ? ItemSet() : UsersOf(group.GetItems("in_user_list"));
}

} // namespace

MessageUsersDialog::MessageUsersDialog(QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(std::make_unique<Ui_MessageUsersDialog>())
{
    messageUsersDialog = this;
    setAttribute(Qt::WA_DeleteOnClose);
    mp_ui->setupUi(this);
    ShownNameDelegate::Install(mp_ui->userList);
    mp_ui->targetBox->addItem("All User List Users");
    mp_ui->targetBox->addItem("Downloading Users");
    if (Type* groups = d.HasType("user_list_group")) {
        for (const Item& group : groups->GetItems().SortAlphabetic(true, false))
            mp_ui->targetBox->addItem("group: " + group.AsString(), group.AsString());
    }
    connect(mp_ui->targetBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MessageUsersDialog::PopulateUserList);
    connect(mp_ui->sendButton, &QPushButton::clicked, this, &MessageUsersDialog::OnSendMessageClicked);
    PopulateUserList();
}

MessageUsersDialog::~MessageUsersDialog()
{
    if (messageUsersDialog == this)
        messageUsersDialog = nullptr;
}

void MessageUsersDialog::Open(QWidget* ip_parent)
{
    if (!messageUsersDialog)
        new MessageUsersDialog(ip_parent);
    messageUsersDialog->show();
}

ItemSet MessageUsersDialog::TargetUsers() const
{
    const int target = mp_ui->targetBox->currentIndex();
    if (target == AllListed)
        return ListedUsers();
    if (target == Downloading)
        return DownloadingUsers();
    return GroupUsers(mp_ui->targetBox->currentData().toString());
}

// The names as the user reads them; the list follows a change of target only.
void MessageUsersDialog::PopulateUserList()
{
    mp_ui->userList->clear();
    for (const Item& user : TargetUsers().SortAlphabetic(true, false))
        mp_ui->userList->addItem(user.AsString());
}

// The recipients are those of the moment of sending: a user who went offline
// since the list was shown is left out. An empty list still sends. While not
// logged in the message would be dropped unseen: the user is told that
// nothing was sent, and the dialog stays open with its text.
void MessageUsersDialog::OnSendMessageClicked()
{
    QString text = mp_ui->messageEdit->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    if (!gp_server || !gp_server->IsConnected()) {
        Prompts::Obj().Information(this, tr("Message Not Sent"),
                                   tr("You are not logged in to the Larkspur server, so nothing was sent. "
                                      "Your message is kept here: send it again once you are logged in."));
        return;
    }
    text.replace('\n', ' ');
    QStringList names;
    for (const Item& user : TargetUsers())
        names << user.AsString();
    gp_server->MessageUsers(names, text);
    close();
}
