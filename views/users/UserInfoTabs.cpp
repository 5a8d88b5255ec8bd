// The user list view's part of the information exchange: answering other
// users' requests and the tabs of the "User Info" page.
#include "UserListForm.h"

#include "UserInfoForm.h"
#include "UserInfoReply.h"
#include "peers/PeerMessenger.h"
#include "store/ShownName.h"
#include "ui_UserListForm.h"

// Every request is answered, whoever asks, on the connection that asked.
void UserListForm::OnUserInfoRequested(QString i_user, PeerRoute i_route)
{
    if (!peerMessenger)
        return;
    MemStream reply = UserInfoReply::Compose();
    peerMessenger->SendMessage(i_user, reply, i_route);
}

UserInfoForm* UserListForm::GetUserInfoForm(const QString& i_user)
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    const Item bound = user["user_info_form"];
    if (bound.IsNotNull())
        return bound.AsPtr<UserInfoForm>();
    auto* view = new UserInfoForm(this);
    view->Init(i_user);
    mp_ui->userInfoTabs->addTab(view, QIcon(":/icons/info_icon"), ShownName(i_user));
    user += d.GetType("user_info_form")->GetItem(Value(view));
    return view;
}

void UserListForm::OnUserInfoTabCloseRequested(int i_index)
{
    auto* view = qobject_cast<UserInfoForm*>(mp_ui->userInfoTabs->widget(i_index));
    if (!view)
        return;
    mp_ui->userInfoTabs->removeTab(i_index);
    d.GetType("user_info_form")->HasItem(Value(view)).Remove();
    view->deleteLater();
}
