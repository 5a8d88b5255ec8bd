/*
 * Runs the private chat window for one user. Lines typed here and lines handed in by callers both
 * go through AddChat, which shows them, logs them and raises an event on the tool bar. A
 * conversation state, fed by each ordinary line and checked by a half-minute timer, supplies the
 * status lines for its start and end. Changes of the user's away state arrive as store events. The
 * user's item is the link to the rest: the window's binding, the log and the log viewer all hang
 * on it.
 */
#include "ChatForm.h"

#include "ChatLog.h"
#include "ChatLogForm.h"

#include "server/Server.h"
#include "store/Clock.h"
#include "store/GeneralFunctions.h"
#include "store/ShownName.h"
#include "store/TimerManager.h"
#include "ui_ChatForm.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/DesktopServices.h"
#include "ui_services/EventToolBar.h"
#include "ui_services/FocusWidget.h"
#include "ui_services/SettingValue.h"
#include "ui_services/TabFocus.h"
#include "views/users/UserMenuOptions.h"

#include <QMenu>
#include <QTabWidget>

namespace {

const char* const kChatIcon = ":/icons/chat_icon";
// The length of a line's preview in its event.
const int kPreviewChars = 100;

QDateTime Now()
{
    return Clock::Obj().CurrentDateTime();
}

// A text of 100 characters is returned whole; one of 101 becomes its first 100 plus " ...", 104 in
// all.
QString Preview(const QString& i_text)
{
    if (i_text.size() <= kPreviewChars)
        return i_text;
    return i_text.left(kPreviewChars) + " ...";
}

} // namespace

ChatForm::ChatForm(const QString& i_user, QTabWidget* ip_tabWidget, QWidget* ip_parent)
    : QWidget(ip_parent), mp_ui(std::make_unique<Ui_ChatForm>()), m_user(i_user), mp_tabWidget(ip_tabWidget)
{
    mp_ui->setupUi(this);
    // The view only grows by appended lines, and an undo history of them would just use memory.
    mp_ui->chatView->setUndoRedoEnabled(false);
    connect(mp_ui->chatEdit, &QLineEdit::returnPressed, this, &ChatForm::OnEnter);
    connect(mp_ui->chatView, &QWidget::customContextMenuRequested, this, &ChatForm::OnContextMenuRequested);
    connect(mp_ui->chatView, &QTextBrowser::anchorClicked, this, &ChatForm::OnURLClicked);

    // Set before anything below calls AddChat, which needs the item for logging.
    m_userItem = d.GetType("user")->GetItem(Value(m_user));
    m_userItem.Connect(d.GetType("user_chat_widget")->GetItem(Value(this)));
    RegisterWidgetForTabFocus(mp_ui->chatEdit, 1);
    // The conversation state must be complete before the timer is connected and before the warning
    // below counts as a first line.
    m_conversation.m_chatActive = false;
    m_conversation.m_lastChatTime = Now();
    if (TimerManager* timers = TimerManager::Obj())
        connect(timers->everyHalfMinute, &QTimer::timeout, this, &ChatForm::CheckChatInactivity);
    if (actionBar) {
        actionBar->RegisterWidget(this, "user_chat");
        connect(actionBar, &ActionSetToolBar::ActionTriggered, this, &ChatForm::OnActionTriggered);
    }
    // The type is tested first, since it need not exist in the store.
    const Item warning =
        d.HasType("sent_empty_share_warning_message") ? m_userItem["sent_empty_share_warning_message"] : Item();
    // Going through AddChat, the warning appears as a line from the own user and is logged like
    // one.
    if (warning.IsNotNull())
        AddChat(SettingValue("username"), warning.AsString());
    RegisterAwayHandler(PathOnConnect, &ChatForm::OnUserAway);
    RegisterAwayHandler(PathOnDisconnect, &ChatForm::OnUserAvailable);
    // The handlers above report later changes; a user who is already away when the window opens is
    // covered here.
    if (m_userItem.IsConnected("is_away"))
        AddStatusMessage(m_user + " is away.");
}

// Nothing is sent: the user stays tracked.
ChatForm::~ChatForm()
{
    // The binding is keyed by this window's address and must not stay in the store after it.
    if (Type* bindings = d.HasType("user_chat_widget"))
        bindings->HasItem(Value(this)).Remove();
}

void ChatForm::RegisterAwayHandler(PathNodeRelation i_relation, void (ChatForm::*i_handler)(Item))
{
    // The path starts at this user's item and has one step, so the handler hears of this user's
    // "is_away" link and no one else's.
    auto* root = new PathNode(m_userItem);
    new PathNode(root, "is_away", i_relation);
    d.AddPathEventHandler(root, new EventHandler<ChatForm, Item>(this, i_handler));
}

// The text is taken as it came; only the action test looks at it trimmed.
void ChatForm::AddChat(const QString& i_sender, const QString& i_text)
{
    // Read once, so that the view, the log and the conversation state agree on the time.
    const QDateTime now = Now();
    const QString trimmed = i_text.trimmed();
    // An action is shown as a status line and ends here: it neither starts a conversation nor
    // raises an event.
    if (ChatLine::IsAction(trimmed)) {
        const QString status = ChatLine::ActionText(i_sender, trimmed);
        AddStatusMessage(status);
        LogChat(ChatLine::ActionLogEntry(now, status));
        return;
    }
    // Not empty when this line opens a conversation; the notice is added first so that it stands
    // above the line.
    const QString started = m_conversation.OnChatLine(now);
    if (!started.isEmpty())
        AddStatusMessage(started);
    ChatLine::AppendWithinCap(mp_ui->chatView, ConvertLinks(ChatLine::ChatHtml(i_sender, i_text, now)));
    LogChat(ChatLine::ChatLogEntry(now, i_sender, i_text));
    if (eventToolBar) {
        // The event is tied to the entry line, the same widget showEvent uses to remove it.
        eventToolBar->AddEvent(m_user, kChatIcon, mp_ui->chatEdit, "[" + i_sender + "] " + Preview(i_text),
                               "private_chat", false);
    }
}

void ChatForm::Focus()
{
    FocusWidget(mp_ui->chatEdit);
}

// While not logged in a line would be lost unseen: it is neither shown nor
// logged nor sent, the text stays in the entry line, and a status line says so.
void ChatForm::OnEnter()
{
    const QString text = mp_ui->chatEdit->text();
    // Only a truly empty line is ignored; one made of spaces is shown and sent.
    if (text.isEmpty())
        return;
    if (!gp_server || !gp_server->IsConnected()) {
        AddStatusMessage("Not connected: message not sent.");
        return;
    }
    AddChat(SettingValue("username"), text);
    gp_server->SendPrivateChat(m_user, text);
    mp_ui->chatEdit->clear();
}

void ChatForm::OnUserAway(Item)
{
    AddStatusMessage(m_user + " is away.");
}

void ChatForm::OnUserAvailable(Item)
{
    AddStatusMessage(m_user + " is available.");
}

// Status lines count against the view's cap like chat lines.
void ChatForm::AddStatusMessage(const QString& i_text)
{
    ChatLine::AppendWithinCap(mp_ui->chatView, ChatLine::StatusHtml(i_text));
}

void ChatForm::LogChat(const QString& i_line)
{
    ChatLogForm::LogLine(ChatLog::Kind::User, m_user, m_userItem, i_line);
}

void ChatForm::CheckChatInactivity()
{
    // Because of the timer's interval, an end can be noticed up to half a minute late.
    const QString ended = m_conversation.CheckInactivity(Now());
    if (!ended.isEmpty())
        AddStatusMessage(ended);
}

// The menu is about the partner wherever the click was.
void ChatForm::OnContextMenuRequested(QPoint i_point)
{
    QMenu menu;
    UserMenuOptions options(&menu, m_user, nullptr);
    // exec returns only when the menu closes, so the menu and its options can live on the stack.
    menu.exec(mp_ui->chatView->viewport()->mapToGlobal(i_point));
}

void ChatForm::OnURLClicked(QUrl i_url)
{
    OpenWebLink(i_url);
    // The click moved the focus to the view; typing should go on in the entry line.
    mp_ui->chatEdit->setFocus(Qt::OtherFocusReason);
}

void ChatForm::OnActionTriggered(QWidget* ip_widget, QString i_action)
{
    // The signal names the widget it is meant for and reaches every chat window, so the others
    // must ignore it.
    if (ip_widget == this && i_action == QLatin1String("user_chat_log"))
        OpenChatLog();
}

// One viewer per user, a tab of its own beside the chats: it outlives this
// window once open.
void ChatForm::OpenChatLog()
{
    ChatLogForm* viewer = ChatLogForm::BoundTo(m_userItem);
    if (!viewer) {
        viewer = new ChatLogForm(ChatLog::FilePath(ChatLog::Kind::User, m_user), this);
        // addTab gives the viewer a new parent inside the tab widget, which is why it survives
        // this window.
        mp_tabWidget->addTab(viewer, QIcon(":/icons/note_icon"), ShownName(m_user));
        // Lets the next BoundTo find this viewer instead of opening a second one.
        ChatLogForm::Bind(viewer, m_userItem);
    }
    FocusWidgetAndParents(viewer);
}

void ChatForm::showEvent(QShowEvent* ip_event)
{
    QWidget::showEvent(ip_event);
    // Once the window is seen, its pending events have served their purpose.
    if (eventToolBar)
        eventToolBar->RemoveEvents(mp_ui->chatEdit);
}
