#include "UserNoteDialog.h"

#include "store/Data.h"

void UserNoteDialog::Init()
{
    Type* dialogs = d.NewType("user_note_dialog", Primary, false, true);
    dialogs->RelateToType(d.GetType("user"), One, One, false);
}

QWidget* UserNoteDialog::GetDialog(const QString& i_user)
{
    RequestedUsers() << i_user;
    return nullptr;
}

QStringList& UserNoteDialog::RequestedUsers()
{
    static QStringList users;
    return users;
}
