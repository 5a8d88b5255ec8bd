/*
 * Runs one room's window, from the server's signals and the store's flags to the view, the log and
 * the action texts. A chat line enters at OnRoomChat, which splits actions from ordinary lines;
 * both are tested against the filter words, go to the view or to the filtered box, and are logged
 * either way. Ordinary lines also drive the conversation state, whose start and end appear as
 * status lines. The window can end in two ways, by the user or by the server, and m_leftRoom tells
 * the destructor which it was.
 */
#include "RoomForm.h"

#include "ChatLog.h"
#include "ChatLogForm.h"
#include "FilterWordsDialog.h"
#include "RoomIcon.h"
#include "RoomUserList.h"

#include "server/Server.h"
#include "store/Clock.h"
#include "store/GeneralFunctions.h"
#include "store/TimerManager.h"
#include "ui_RoomForm.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/DesktopServices.h"
#include "ui_services/EventToolBar.h"
#include "ui_services/SettingValue.h"
#include "ui_services/ShownNameDelegate.h"
#include "ui_services/SizeManager.h"
#include "ui_services/TabFocus.h"

namespace {

QDateTime Now()
{
    return Clock::Obj().CurrentDateTime();
}

void SetActionText(QWidget* ip_window, const char* i_id, const QString& i_text)
{
    if (actionBar)
        actionBar->SetWidgetActionText(ip_window, i_id, i_text);
}

QString OnOff(const QString& i_text, bool i_on)
{
    return i_text + (i_on ? " [on]" : " [off]");
}

} // namespace

RoomForm::RoomForm(const QString& i_room, QWidget* ip_parent)
    : QWidget(ip_parent), mp_ui(std::make_unique<Ui_RoomForm>()), m_room(i_room)
{
    mp_ui->setupUi(this);
    mp_ui->splitter->setSizes({280, 280});
    mp_ui->splitter->setStretchFactor(0, 1);
    mp_ui->splitter->setStretchFactor(1, 0);
    // Without undo the view keeps no history of the lines appended and cut.
    mp_ui->chatView->setUndoRedoEnabled(false);

    QTreeWidget* users = mp_ui->userList;
    users->setHeaderLabels({"", "", "User", "", "Files", "K/s"});
    const int widths[] = {20, 25, 90, 25, 50, 40};
    for (int column = 0; column < 6; ++column)
        users->setColumnWidth(column, widths[column]);
    // Column 2 holds the user names, the key by which QRoomUserListItemWidget compares by default.
    users->sortItems(2, Qt::AscendingOrder);
    users->header()->setStretchLastSection(true);
    ShownNameDelegate::Install(users);
    users->headerItem()->setIcon(3, QIcon(":/icons/note_icon"));

    // The item must be set before the user list and the flag handlers are made, as they are all
    // built on it.
    m_roomItem = d.GetType("room")->GetItem(Value(m_room));
    new RoomUserList(m_roomItem, users);
    connect(gp_server, &Server::RoomChat, this, &RoomForm::OnRoomChat);
    RegisterFlagHandler("in_room", PathOnDisconnect, &RoomForm::OnLeftRoom);
    // The window is registered with the bar first, because ShowFlagTexts then sets the texts of
    // this window's actions.
    if (actionBar) {
        actionBar->RegisterWidget(this, "room");
        actionBar->AddWidgetKey(this, "room", m_room);
    }
    // Shows the flags as they stand; the four handlers below keep the two toggle texts up to date
    // from then on.
    ShowFlagTexts();
    RegisterFlagHandler("room_autojoin", PathOnConnect, &RoomForm::OnRoomAutojoinOn);
    RegisterFlagHandler("room_autojoin", PathOnDisconnect, &RoomForm::OnRoomAutojoinOff);
    RegisterFlagHandler("room_activity_alert", PathOnConnect, &RoomForm::OnRoomActivityAlertOn);
    RegisterFlagHandler("room_activity_alert", PathOnDisconnect, &RoomForm::OnRoomActivityAlertOff);
    connect(gp_server, &Server::Connected, this, &RoomForm::OnConnected);
    connect(gp_server, &Server::Disconnected, this, &RoomForm::OnDisconnected);
    m_conversation.m_chatActive = false;
    // Gives the conversation a starting time before the first inactivity check can run.
    m_conversation.m_lastChatTime = Now();
    if (TimerManager* timers = TimerManager::Obj())
        connect(timers->everyHalfMinute, &QTimer::timeout, this, &RoomForm::CheckChatInactivity);
    m_leftRoom = false;

    connect(mp_ui->chatEdit, &QLineEdit::returnPressed, this, &RoomForm::OnEnterPressed);
    connect(mp_ui->chatView, &QTextBrowser::anchorClicked, this, &RoomForm::OnURLClicked);
}

// Closed by the user: the server is asked to take the user out of the room.
RoomForm::~RoomForm()
{
    if (!m_leftRoom && gp_server)
        gp_server->LeaveRoom(m_room);
}

void RoomForm::Init()
{
    if (sizeManager) {
        sizeManager->RegisterSplitter("room_splitter", mp_ui->splitter, {});
        sizeManager->RegisterTreeWidget("room_user_list", mp_ui->userList);
    }
    RegisterWidgetForTabFocus(mp_ui->chatEdit, 1);
    // Set after the registration, so that column 0 ends 20 pixels wide whatever width it had by
    // then.
    mp_ui->userList->setColumnWidth(0, 20);
}

void RoomForm::RegisterFlagHandler(TypeName i_flag, PathNodeRelation i_relation, void (RoomForm::*i_handler)(Item))
{
    // The path starts at this room's item rather than at the "room" type, so the handler hears of
    // this room alone and can ignore its argument.
    auto* root = new PathNode(m_roomItem);
    new PathNode(root, i_flag, i_relation);
    d.AddPathEventHandler(root, new EventHandler<RoomForm, Item>(this, i_handler));
}

// The two toggles' texts from the room's flags; the give-up actions shown
// only where they apply, decided once for the window.
void RoomForm::ShowFlagTexts()
{
    SetActionText(this, "toggle_room_autojoin", OnOff("Auto-Join", m_roomItem.IsConnected("room_autojoin")));
    SetActionText(this, "toggle_room_activity_alert",
                  OnOff("Activity Alert", m_roomItem.IsConnected("room_activity_alert")));
    if (!actionBar)
        return;
    const bool owner = m_roomItem.IsConnected("is_owner");
    const bool member = m_roomItem.IsConnected("is_member");
    // An owner who is also a member is offered to give up the ownership, not the membership.
    actionBar->SetWidgetActionHidden(this, "give_up_membership", !(member && !owner));
    actionBar->SetWidgetActionHidden(this, "give_up_ownership", !owner);
}

void RoomForm::OnRoomChat(QString i_room, QString i_user, QString i_chat)
{
    if (i_room != m_room)
        return;
    const QString text = i_chat.trimmed();
    if (!ChatLine::IsAction(text)) {
        AddChatLine(i_user, text);
        return;
    }
    // An action line: shown as a status line and logged, outside the
    // conversation and without an event; a filter word holds it back too.
    const QString status = ChatLine::ActionText(i_user, text);
    // The filter reads the text as it was sent, not the status line made from it with the user's
    // name.
    if (IsMessageFiltered(text)) {
        if (FilterWordsDialog* filtered = FilterWordsDialog::Obj())
            filtered->AddFilteredMessage(ChatLine::StatusMarkup(status));
    } else {
        AddStatusMessage(status);
    }
    // Outside the branch above, so a line that was held back is logged as well.
    LogChat(ChatLine::ActionLogEntry(Now(), status));
}

void RoomForm::AddChatLine(const QString& i_user, const QString& i_text)
{
    // Taken once, so that the conversation, the line shown and the log entry carry the same time.
    const QDateTime now = Now();
    // Returns a text when this line starts a conversation, and it must be shown ahead of the line.
    // This comes before the filter, so a held-back line can start a conversation too.
    const QString started = m_conversation.OnChatLine(now);
    if (!started.isEmpty())
        AddStatusMessage(started);
    // Left without anchors, because AddFilteredMessage converts the links itself; the view's
    // branch does it below.
    const QString line = ChatLine::ChatHtml(i_user, i_text, now);
    if (IsMessageFiltered(i_text)) {
        if (FilterWordsDialog* filtered = FilterWordsDialog::Obj())
            filtered->AddFilteredMessage(line);
    } else {
        ChatLine::AppendWithinCap(mp_ui->chatView, ConvertLinks(line));
    }
    // The log gets the plain text, not the HTML made for the view.
    LogChat(ChatLine::ChatLogEntry(now, i_user, i_text));
    if (m_roomItem.IsConnected("room_activity_alert") && eventToolBar)
        eventToolBar->AddEvent(m_room, kRoomIcon, mp_ui->chatEdit, "", "room_chat", false);
}

// Status lines count against the view's cap like chat lines, so that no
// kind of line can grow the view without bound.
void RoomForm::AddStatusMessage(const QString& i_text)
{
    ChatLine::AppendWithinCap(mp_ui->chatView, ChatLine::StatusHtml(i_text));
}

void RoomForm::LogChat(const QString& i_line)
{
    ChatLogForm::LogLine(ChatLog::Kind::Room, m_room, m_roomItem, i_line);
}

bool RoomForm::IsMessageFiltered(const QString& i_text) const
{
    const QString text = i_text.toLower();
    // A word matches anywhere in the text, also inside a longer word: "cat" holds back
    // "Concatenate".
    for (const Item& word : d.GetType("filter_word")->GetItems()) {
        const QString value = word.AsString();
        // Every text contains the empty string, so an empty word would hold back all lines.
        if (!value.isEmpty() && text.contains(value))
            return true;
    }
    return false;
}

void RoomForm::OnEnterPressed()
{
    const QString text = mp_ui->chatEdit->text();
    if (text.isEmpty())
        return;
    // The line is not put in the view here; chat lines reach it by way of OnRoomChat.
    gp_server->SendRoomChat(m_room, text);
    mp_ui->chatEdit->clear();
}

void RoomForm::OnConnected()
{
    AddStatusMessage(QString("Reconnected at %1.").arg(ChatLine::ShortTime(Now())));
    // The second argument is the private choice of CreateRoomDialog; a room entered again does not
    // ask for it.
    gp_server->EnterRoom(m_room, false);
}

void RoomForm::OnDisconnected()
{
    AddStatusMessage(QString("Disconnected at %1.").arg(ChatLine::ShortTime(Now())));
}

void RoomForm::OnURLClicked(QUrl i_url)
{
    OpenWebLink(i_url);
    // The click moved the focus to the view; this gives it back to the entry line, so that typing
    // can go on.
    mp_ui->chatEdit->setFocus(Qt::OtherFocusReason);
}

void RoomForm::CheckChatInactivity()
{
    // Called every half minute, so the end of a conversation can show up to about 30 seconds late.
    // An empty text means there is nothing to report.
    const QString ended = m_conversation.CheckInactivity(Now());
    if (!ended.isEmpty())
        AddStatusMessage(ended);
}

// The server took the user out of the room: the window goes, with its tab,
// and sends nothing. Nothing touches the window after this handler.
void RoomForm::OnLeftRoom(Item)
{
    // Set before the delete, because the destructor reads it to decide whether to send LeaveRoom.
    m_leftRoom = true;
    delete this;
}

void RoomForm::OnRoomAutojoinOn(Item)
{
    // This text must stay the same as the one OnOff builds in ShowFlagTexts, "Auto-Join" followed
    // by " [on]"; the three handlers below depend on it likewise.
    SetActionText(this, "toggle_room_autojoin", "Auto-Join [on]");
}

void RoomForm::OnRoomAutojoinOff(Item)
{
    SetActionText(this, "toggle_room_autojoin", "Auto-Join [off]");
}

void RoomForm::OnRoomActivityAlertOn(Item)
{
    SetActionText(this, "toggle_room_activity_alert", "Activity Alert [on]");
}

void RoomForm::OnRoomActivityAlertOff(Item)
{
    SetActionText(this, "toggle_room_activity_alert", "Activity Alert [off]");
}
