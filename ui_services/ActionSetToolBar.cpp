/*
 * Shows on one toolbar the actions that belong to whichever registered widget holds the focus, and
 * tells the listener which action was clicked. Sets, actions, widget registrations and active keys
 * live as related items in the store d. A focus change walks up from the focused widget to the
 * nearest registered one, rebuilds the bar from its set and loads its fixed keys. A click copies
 * columns of the selected tree row into the active keys, then emits ActionTriggered, whose
 * receiver can read them with GetKey. Widgets must be registered before they are given keys, texts
 * or hidden marks, and focus changes count only after Init.
 */
#include "ActionSetToolBar.h"

#include "ApplicationHost.h"
#include "DesktopServices.h"
#include "SettingValue.h"
#include "WebSite.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrlQuery>

ActionSetToolBar* actionBar = nullptr;

namespace {

Item Find(const char* i_type, const Value& i_value)
{
    return d.GetType(i_type)->HasItem(i_value);
}

// Unlike Find, this creates the item when the value is new, so a mere question about the store
// belongs in Find.
Item Get(const char* i_type, const Value& i_value)
{
    return d.GetType(i_type)->GetItem(i_value);
}

// The widget's registration, or null; never creates one.
Item WidgetItem(const QObject* ip_widget)
{
    return Find("toolbar_action_widget", Value(ip_widget));
}

void SetActiveKey(const QString& i_key, const QString& i_value)
{
    Get("active_action_key", i_key) += Get("active_action_value", i_value);
}

// The widget's own text for an action id, or null.
Item WidgetText(const Item& i_widget, const Item& i_id)
{
    if (i_widget.IsNull() || i_id.IsNull())
        return Item();
    return d.GetItem(i_widget, i_id, "widget_action_text");
}

// The record carries no value of its own: that it exists for this widget and id is what hides the
// action.
Item HiddenMark(const Item& i_widget, const Item& i_id)
{
    if (i_widget.IsNull() || i_id.IsNull())
        return Item();
    return d.GetItem(i_widget, i_id, "widget_action_hidden");
}

} // namespace

ActionSetToolBar::ActionSetToolBar(QWidget* ip_parent) : QToolBar(ip_parent)
{
    actionBar = this;
    // Connected before the types exist, which works because the handler returns until Init has set
    // m_initialized.
    connect(qApp, &QApplication::focusChanged, this, &ActionSetToolBar::OnApplicationFocusChanged);
    DeclareTypes();
    AddSupportLarkspurButton();
}

ActionSetToolBar::~ActionSetToolBar()
{
    // A bar constructed later has taken over the pointer, and destroying the older one must not
    // clear it.
    if (actionBar == this)
        actionBar = nullptr;
}

void ActionSetToolBar::DeclareTypes()
{
    // Types passed true as the third argument hold items without a value, made here with NewItem
    // or taken as the global null item. The others are found by their value through Find and Get.
    Type* set = d.NewType("toolbar_action_set", Primary, false, true);
    Type* action = d.NewType("toolbar_action", Primary, true, true);
    Type* id = d.NewType("toolbar_action_id", Primary, false, true);
    Type* order = d.NewType("toolbar_action_order", Tertiary, false, true);
    Type* widget = d.NewType("toolbar_action_widget", Primary, false, true);
    Type* keyValuePair = d.NewType("action_key_value_pair", Primary, true, true);
    Type* key = d.NewType("action_key", Secondary, false, true);
    Type* value = d.NewType("action_value", Tertiary, false, true);
    Type* keyColumnPair = d.NewType("action_key_column_pair", Primary, true, true);
    Type* column = d.NewType("action_column", Tertiary, false, true);
    Type* activeKey = d.NewType("active_action_key", Primary, false, true);
    Type* activeValue = d.NewType("active_action_value", Tertiary, false, true);
    // One record per (widget, id) pair, holding its text through a
    // "toolbar_action_text" item, so that a text never shows on another
    // widget's action or for another id. Secondary, so that the clean-up
    // follows the record from its widget to the text it holds.
    Type* widgetText = d.NewType("widget_action_text", Secondary, true, true);
    Type* widgetHidden = d.NewType("widget_action_hidden", Tertiary, true, true);
    Type* object = d.NewType("toolbar_action_object", Secondary, false, true);
    Type* icon = d.NewType("toolbar_action_icon", Tertiary, false, true);
    Type* text = d.NewType("toolbar_action_text", Tertiary, false, true);
    Type* needsSelection = d.NewType("needs_list_selection", Tertiary, true, true);

    set->RelateToType(action, One, Many, false);
    for (Type* attribute : {id, order, icon, text, needsSelection})
        action->RelateToType(attribute, Many, One, false);
    // One set serves many widgets, while a widget has a single set.
    set->RelateToType(widget, One, Many, false);
    for (Type* end : {widget, key, value})
        keyValuePair->RelateToType(end, Many, One, false);
    for (Type* end : {widget, key, column})
        keyColumnPair->RelateToType(end, Many, One, false);
    activeKey->RelateToType(activeValue, Many, One, false);
    for (Type* end : {widget, id, text})
        widgetText->RelateToType(end, Many, One, false);
    for (Type* end : {widget, id})
        widgetHidden->RelateToType(end, Many, One, false);
    // One to one, so that a clicked QAction leads back to exactly one action in OnActionTriggered.
    action->RelateToType(object, One, One, false);
}

void ActionSetToolBar::Init()
{
    m_initialized = true;
}

// Each call makes a new action, even for an id the set already has. A set that is on the bar does
// not show the addition until ChangeSet next rebuilds it.
void ActionSetToolBar::AddSetAction(const QString& i_set, const QString& i_id, const QString& i_text,
                                    const QString& i_icon, bool i_needsListSelection)
{
    const Item action = Get("toolbar_action_set", i_set).NewItem("toolbar_action");
    action += Get("toolbar_action_id", i_id);
    action += Get("toolbar_action_icon", i_icon);
    action += Get("toolbar_action_text", i_text);
    // One counter numbers the actions of all sets, so a set's numbers may have gaps but still rise
    // in the order of the calls. If set A gets 5, B gets 6 and A gets 7, A shows 5 before 7.
    action += Get("toolbar_action_order", Value(static_cast<unsigned long long>(m_nextActionOrder++)));
    if (i_needsListSelection)
        action += d.GetType("needs_list_selection")->GetGlobalNullItem();
}

void ActionSetToolBar::RegisterWidget(QWidget* ip_widget, const QString& i_set)
{
    // Keyed by the address as a QObject, the form in which destroyed() later reports it to
    // OnWidgetDestroyed.
    Get("toolbar_action_widget", Value(static_cast<QObject*>(ip_widget))) += Get("toolbar_action_set", i_set);
    // Registering a widget again adds no second connection, so its destruction is handled once.
    connect(ip_widget, &QObject::destroyed, this, &ActionSetToolBar::OnWidgetDestroyed, Qt::UniqueConnection);
}

// Ignored for a widget that is not registered. The pair reaches the active keys at the next focus
// change that finds the widget, not at once.
void ActionSetToolBar::AddWidgetKey(QWidget* ip_widget, const QString& i_key, const QString& i_value)
{
    const Item widget = WidgetItem(ip_widget);
    if (widget.IsNull())
        return;
    const Item pair = widget.NewItem("action_key_value_pair");
    pair += Get("action_key", i_key);
    pair += Get("action_value", i_value);
}

// Only the column number is kept here; the cell is read at the moment of a click, so the key
// follows the selection.
void ActionSetToolBar::AddWidgetColumnKey(QWidget* ip_widget, const QString& i_key, int i_column)
{
    const Item widget = WidgetItem(ip_widget);
    if (widget.IsNull())
        return;
    const Item pair = widget.NewItem("action_key_column_pair");
    pair += Get("action_key", i_key);
    pair += Get("action_column", Value(i_column));
}

QString ActionSetToolBar::GetKey(const QString& i_key)
{
    return Get("active_action_key", i_key)["active_action_value"].AsString();
}

// The text is remembered for this widget alone and used whenever the bar is built for it. An id
// that no action has introduced yet is ignored.
void ActionSetToolBar::SetWidgetActionText(QWidget* ip_widget, const QString& i_id, const QString& i_text)
{
    if (g_showIsOver)
        return;
    const Item widget = WidgetItem(ip_widget);
    const Item id = Find("toolbar_action_id", i_id);
    if (widget.IsNull() || id.IsNull())
        return;
    Item record = WidgetText(widget, id);
    if (record.IsNull()) {
        record = widget.NewItem("widget_action_text");
        record += id;
    }
    record += Get("toolbar_action_text", i_text);
    if (IsCurrentWidget(ip_widget))
        ForEachShownAction(id, [&](QAction* ip_action) { ip_action->setText(i_text); });
}

void ActionSetToolBar::SetWidgetActionHidden(QWidget* ip_widget, const QString& i_id, bool i_hidden)
{
    const Item widget = WidgetItem(ip_widget);
    const Item id = Find("toolbar_action_id", i_id);
    if (widget.IsNull() || id.IsNull())
        return;
    const Item mark = HiddenMark(widget, id);
    // A mark is made only when there is none, so hiding twice leaves one record and one removal
    // clears it.
    if (i_hidden && mark.IsNull()) {
        widget.NewItem("widget_action_hidden") += id;
        if (IsCurrentWidget(ip_widget))
            ForEachShownAction(id, [](QAction* ip_action) { ip_action->setVisible(false); });
    } else if (!i_hidden && mark.IsNotNull()) {
        mark.Remove();
    }
}

bool ActionSetToolBar::IsCurrentWidget(QWidget* ip_widget) const
{
    // Without the null test, a null argument would count as the current widget while there is
    // none.
    return ip_widget && ip_widget == mp_currentWidget.data();
}

// Calls i_apply for every QAction now on the bar whose action carries the id.
void ActionSetToolBar::ForEachShownAction(const Item& i_id, const std::function<void(QAction*)>& i_apply)
{
    // These items exist only for actions now on the bar, because every rebuild and Clear removes
    // them all first.
    const ItemSet objects = d.GetType("toolbar_action_object")->GetItems();
    for (const Item& object : objects) {
        if (object["toolbar_action"]["toolbar_action_id"] == i_id)
            i_apply(object.AsPtr<QAction>());
    }
}

// A tab widget or its tab bar stands for the page on display.
QWidget* ActionSetToolBar::PageOnDisplay(QWidget* ip_widget) const
{
    // Loops because a page may itself be a tab widget: focus on an outer tab bar goes to the outer
    // page and, if that is a tab widget too, on to the inner page. A tab widget without pages, or
    // a tab bar outside a tab widget, is returned as it is.
    for (;;) {
        QTabWidget* tabs = qobject_cast<QTabWidget*>(ip_widget);
        if (!tabs && qobject_cast<QTabBar*>(ip_widget))
            tabs = qobject_cast<QTabWidget*>(ip_widget->parentWidget());
        if (!tabs || !tabs->currentWidget())
            return ip_widget;
        ip_widget = tabs->currentWidget();
    }
}

void ActionSetToolBar::OnApplicationFocusChanged(QWidget* /*ip_oldWidget*/, QWidget* ip_widget)
{
    // A null widget means the application has no focus widget, for instance when another window is
    // active; the bar then stays as it is. The progress flag ignores focus changes set off by the
    // rebuilding itself.
    if (!m_initialized || g_showIsOver || m_focusChangeInProgress || !ip_widget)
        return;
    m_focusChangeInProgress = true;
    mp_currentTree = nullptr;
    bool registered = false;
    for (QWidget* widget = PageOnDisplay(ip_widget); widget && !registered; widget = widget->parentWidget()) {
        // Tested before the registration, so a registered tree counts as well. The innermost tree
        // on the way up wins, and it stays null when there is none up to the registered widget.
        if (!mp_currentTree)
            mp_currentTree = qobject_cast<QTreeWidget*>(widget);
        const Item widgetItem = WidgetItem(widget);
        if (widgetItem.IsNull())
            continue;
        m_currentWidgetItem = widgetItem;
        ChangeSet(widget, widgetItem["toolbar_action_set"].AsString());
        // Runs even when ChangeSet had nothing to do, which puts the fixed values back if another
        // widget has since changed the same keys.
        ApplyFixedKeys(widgetItem);
        registered = true;
    }
    if (!registered)
        ShowNoSet();
    m_focusChangeInProgress = false;
}

void ActionSetToolBar::ShowNoSet()
{
    Clear();
    AddSupportLarkspurButton();
}

// Only the keys this widget fixes are overwritten; other active keys keep the value they had under
// the previous widget.
void ActionSetToolBar::ApplyFixedKeys(const Item& i_widget)
{
    const ItemSet pairs = i_widget.GetItems("action_key_value_pair");
    for (const Item& pair : pairs)
        Get("active_action_key", pair["action_key"].GetValue()) +=
            Get("active_action_value", pair["action_value"].GetValue());
}

void ActionSetToolBar::ChangeSet(QWidget* ip_widget, const QString& i_set)
{
    // The set name alone is not enough: two widgets may share a set yet differ in their own texts
    // and hidden marks.
    if (i_set == m_currentSetName && ip_widget == mp_currentWidget.data())
        return;
    m_currentSetName = i_set;
    mp_currentWidget = ip_widget;
    ClearAndDeleteActions();
    // The old links must go before AddActionsOf makes new ones, or ForEachShownAction would reach
    // actions that are waiting to be deleted.
    d.GetType("toolbar_action_object")->RemoveAllItems();
    AddActionsOf(Get("toolbar_action_set", i_set), WidgetItem(ip_widget));
    AddSupportLarkspurButton();
}

void ActionSetToolBar::AddActionsOf(const Item& i_set, const Item& i_widget)
{
    const ItemList actions = i_set.GetItems("toolbar_action").SortNumericBy("toolbar_action_order", true);
    for (const Item& action : actions) {
        const Item id = action["toolbar_action_id"];
        const Item ownText = WidgetText(i_widget, id);
        const QString text = ownText.IsNotNull() ? ownText["toolbar_action_text"].AsString()
                                                 : action["toolbar_action_text"].AsString();
        QAction* shown = addAction(QIcon(action["toolbar_action_icon"].AsString()), text);
        if (HiddenMark(i_widget, id).IsNotNull())
            shown->setVisible(false);
        connect(shown, &QAction::triggered, this, &ActionSetToolBar::OnActionTriggered);
        action += Get("toolbar_action_object", Value(static_cast<QObject*>(shown)));
    }
}

void ActionSetToolBar::Clear()
{
    // With the name emptied, ChangeSet no longer takes the bar as up to date and rebuilds it when
    // the same widget gets the focus back.
    m_currentSetName.clear();
    ClearAndDeleteActions();
    d.GetType("toolbar_action_object")->RemoveAllItems();
}

void ActionSetToolBar::ClearAndDeleteActions()
{
    // The list also holds the actions that addWidget made for the buttons, label and spacer, and
    // deleting those deletes their widgets. That is why the status button is made anew here and
    // both callers add the supporter button again.
    const QList<QAction*> shown = actions();
    for (QAction* action : shown) {
        removeAction(action);
        // Deletion waits for the event loop, so an action whose own signal led here is still alive
        // when that signal returns.
        action->deleteLater();
    }
    auto* status = new QPushButton(this);
    // Without this policy a click could move the focus to the button and change the set on
    // display.
    status->setFocusPolicy(Qt::NoFocus);
    mp_statusButton = status;
    SetStatusFace(SettingValue("availability_status") == QLatin1String("away"));
    addWidget(status);
    addWidget(new QLabel(" ", this));
    connect(status, &QPushButton::clicked, this, &ActionSetToolBar::OnStatusButtonClicked);
}

// Must come after the set's actions: the expanding spacer takes the free room and pushes the
// button to the far end.
void ActionSetToolBar::AddSupportLarkspurButton()
{
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    addWidget(spacer);
    auto* supporter = new QPushButton(this);
    supporter->setFocusPolicy(Qt::NoFocus);
    mp_supporterButton = supporter;
    addWidget(supporter);
    connect(supporter, &QPushButton::clicked, this, &ActionSetToolBar::OnSupportLarkspurButtonClicked);
    // Without the "global" type the button stays blank until a later rebuild or
    // OnReceivedOwnPrivilegesStatus gives it a face.
    if (d.HasType("global"))
        SetSupporterFace();
}

QString ActionSetToolBar::DaysLeftText(qint64 i_seconds)
{
    if (i_seconds <= 0)
        return QString();
    // Adding half a day rounds to the nearest whole day: 129600 seconds (36 hours) give 172800 /
    // 86400 = 2, one second less gives 1.
    return QString("%1 Days Left").arg((i_seconds + 43200) / 86400);
}

void ActionSetToolBar::SetSupporterFace()
{
    if (!mp_supporterButton)
        return;
    // A missing or non-numeric setting converts to 0, which shows no days.
    const qint64 seconds = SettingValue("privileges_time_left").toInt();
    if (SettingIsYes("is_supporter")) {
        mp_supporterButton->setIcon(QIcon(":/icons/gold_star_icon"));
        mp_supporterButton->setToolTip("Thank you for supporting Larkspur!");
    } else {
        mp_supporterButton->setText("Support Larkspur!");
    }
    // Comes last so that remaining time replaces the invitation for a user who has privileges but
    // is no supporter.
    if (seconds > 0)
        mp_supporterButton->setText(DaysLeftText(seconds));
}

void ActionSetToolBar::SetStatusFace(bool i_away)
{
    // The constructor adds only the supporter button, so an away change can arrive before there is
    // a status button.
    if (!mp_statusButton)
        return;
    mp_statusButton->setIcon(QIcon(i_away ? ":/icons/away_icon" : ":/icons/online_icon"));
    mp_statusButton->setText(i_away ? "Away" : "Available");
}

void ActionSetToolBar::OnActionTriggered(bool /*i_checked*/)
{
    const Item object = Find("toolbar_action_object", Value(sender()));
    const Item action = object["toolbar_action"];
    // Null when the bar was rebuilt since, as its old object items are gone.
    if (action.IsNull())
        return;
    if (mp_currentTree) {
        const QList<QTreeWidgetItem*> selected = mp_currentTree->selectedItems();
        // An action that needs no selection goes on without one, and the column keys then keep
        // their earlier values.
        if (selected.isEmpty() && action.IsConnected("needs_list_selection"))
            return;
        if (!selected.isEmpty())
            ApplyColumnKeys(mp_currentTree);
    }
    // Emitted after the keys are filled, so a directly connected receiver already reads the
    // clicked row's values.
    emit ActionTriggered(mp_currentWidget, action["toolbar_action_id"].AsString());
}

// The first selected row of the tree fills the widget's column keys.
void ActionSetToolBar::ApplyColumnKeys(const QTreeWidget* ip_tree)
{
    // The caller has checked that the selection is not empty, which first() requires.
    const QTreeWidgetItem* row = ip_tree->selectedItems().first();
    const ItemSet pairs = m_currentWidgetItem.GetItems("action_key_column_pair");
    for (const Item& pair : pairs) {
        const QString text = row->data(pair["action_column"].AsInt(), Qt::DisplayRole).toString();
        SetActiveKey(pair["action_key"].AsString(), text);
    }
}

// By the time destroyed() arrives the widget part is already gone, so the pointer serves only as a
// lookup key.
void ActionSetToolBar::OnWidgetDestroyed(QObject* ip_widget)
{
    if (g_showIsOver)
        return;
    const Item widget = WidgetItem(ip_widget);
    if (widget.IsNull())
        return;
    // Compared before DropRegistration removes the item.
    const bool current = widget == m_currentWidgetItem;
    DropRegistration(widget);
    if (current) {
        m_currentWidgetItem = Item();
        ShowNoSet();
    }
}

// A later widget at the same address must not inherit the set, keys, texts
// or marks of a destroyed one.
void ActionSetToolBar::DropRegistration(const Item& i_widget)
{
    // The dependent records are reached through the widget's item, so they go before it does.
    for (const char* type : {"action_key_value_pair", "action_key_column_pair", "widget_action_text",
                             "widget_action_hidden"})
        i_widget.GetItems(type).Remove();
    i_widget.Remove();
}

void ActionSetToolBar::OnStatusButtonClicked()
{
    // Only asks for the opposite state; the button's face changes when OnAwaySet reports the
    // result. Any stored value other than "away" asks for away.
    emit AwayRequested(SettingValue("availability_status") != QLatin1String("away"));
}

void ActionSetToolBar::OnAwaySet(bool i_away)
{
    SetStatusFace(i_away);
    ApplicationHost* host = ApplicationHost::Obj();
    if (!host || !host->IsLoggedIn())
        return;
    // Coming back sets the online icon whatever the setting says, so an away icon does not linger
    // if the setting was switched off meanwhile.
    if (!i_away)
        host->SetApplicationIcon(":/icons/online_icon");
    else if (SettingIsYes("show_away_status_in_application_icon"))
        host->SetApplicationIcon(":/icons/away_icon");
}

void ActionSetToolBar::OnReceivedOwnPrivilegesStatus(int /*i_seconds*/)
{
    // The face is read from the stored settings, not from the argument, so they must be up to date
    // before this slot runs.
    SetSupporterFace();
}

void ActionSetToolBar::OnSupportLarkspurButtonClicked()
{
    QUrl url = WebSitePage("qtlogin.php");
    QUrlQuery query;
    query.addQueryItem("username", SettingValue("username"));
    // Replaces any query the page address already had.
    url.setQuery(query);
    DesktopServices::Obj().OpenUrl(url);
}
