/*
 * Keeps one chat tab per user and shows on it whether that user is online. The link from a user to
 * a chat window is read from the store through BoundWindow, so GetChatForm and the presence
 * handlers find the same window without a list of their own. Init must run before online and
 * offline changes reach the tab icons.
 */
#include "ChatsForm.h"

#include "ChatForm.h"

#include "server/Server.h"
#include "store/ShownName.h"
#include "ui_ChatsForm.h"
#include "ui_services/TabFocus.h"

ChatsForm* chatsForm = nullptr;

namespace {

const char* const kOnlineIcon = ":/icons/online_icon";
const char* const kOfflineIcon = ":/icons/offline_icon";

ChatForm* BoundWindow(const Item& i_user)
{
    const Item bound = i_user["user_chat_widget"];
    return bound.IsNotNull() ? bound.AsPtr<ChatForm>() : nullptr;
}

} // namespace

ChatsForm::ChatsForm(QWidget* ip_parent) : QWidget(ip_parent), mp_ui(std::make_unique<Ui_ChatsForm>())
{
    chatsForm = this;
    mp_ui->setupUi(this);
    connect(mp_ui->chatTabControl, &QTabWidget::tabCloseRequested, this, &ChatsForm::OnChatTabClosed);
    mp_ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
}

// The chat windows go first, while the store still knows their bindings.
ChatsForm::~ChatsForm()
{
    // Deleting a page also takes it out of the tab widget, so the count falls and the next page
    // becomes number 0.
    while (mp_ui->chatTabControl->count() > 0)
        delete mp_ui->chatTabControl->widget(0);
    if (chatsForm == this)
        chatsForm = nullptr;
}

void ChatsForm::Init()
{
    // Each path gets its flag node before its handler is added.
    auto* online = new PathNode(&d, "user");
    new PathNode(online, "is_online", PathOnConnect);
    d.AddPathEventHandler(online, new EventHandler<ChatsForm, Item>(this, &ChatsForm::OnUserOnline));
    auto* offline = new PathNode(&d, "user");
    new PathNode(offline, "is_online", PathNotConnected);
    d.AddPathEventHandler(offline, new EventHandler<ChatsForm, Item>(this, &ChatsForm::OnUserOffline));
}

ChatForm* ChatsForm::GetChatForm(const QString& i_user)
{
    Item user = d.GetType("user")->GetItem(Value(i_user));
    if (ChatForm* window = BoundWindow(user))
        return window;
    auto* window = new ChatForm(i_user, mp_ui->chatTabControl, this);
    // The first icon comes from the flag as it is now; OnUserOnline and OnUserOffline change it
    // later.
    const char* icon = user.IsConnected("is_online") ? kOnlineIcon : kOfflineIcon;
    mp_ui->chatTabControl->addTab(window, QIcon(icon), ShownName(i_user));
    if (gp_server)
        gp_server->TrackUser(i_user);
    return window;
}

void ChatsForm::OpenChatForm(const QString& i_user)
{
    FocusWidgetAndParents(GetChatForm(i_user));
}

void ChatsForm::OnChatTabClosed(int i_index)
{
    // The tab widget merely signals the close request; deleting the page is what removes the tab.
    delete mp_ui->chatTabControl->widget(i_index);
}

void ChatsForm::OnUserOnline(Item i_user)
{
    SetPresenceIcon(i_user, kOnlineIcon);
}

void ChatsForm::OnUserOffline(Item i_user)
{
    SetPresenceIcon(i_user, kOfflineIcon);
}

// The tab is found by its page, so dragged tabs keep the right icon.
void ChatsForm::SetPresenceIcon(const Item& i_user, const char* i_icon)
{
    ChatForm* window = BoundWindow(i_user);
    if (!window)
        return;
    // The index is -1 while the window is not a page, as before GetChatForm has called addTab.
    const int tab = mp_ui->chatTabControl->indexOf(window);
    if (tab >= 0)
        mp_ui->chatTabControl->setTabIcon(tab, QIcon(i_icon));
}
