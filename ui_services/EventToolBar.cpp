/*
 * Tells the user about activity in views that are out of sight: AddEvent marks the tab, makes the
 * application icon alternate, shows a balloon, plays a sound and adds a button, each step under
 * its own condition. A button's action and its target widget are linked as items keyed by address,
 * so a click, RemoveEvents or the widget's destruction can find what to take away. When the last
 * button goes, the bar gets an empty placeholder action and hides. A focus change in the
 * application ends the icon alternation.
 */
#include "EventToolBar.h"

#include "ApplicationHost.h"
#include "FocusWidget.h"
#include "ResourceIcon.h"
#include "SettingValue.h"
#include "SoundPlayer.h"
#include "TabWidget.h"
#include "store/Data.h"
#include "store/DataSaver.h"

#include <QAction>
#include <QApplication>
#include <iterator>

EventToolBar* eventToolBar = nullptr;

namespace {

Item ActionItem(const QObject* ip_action)
{
    return d.GetType("event_toolbar_action")->HasItem(Value(ip_action));
}

Item EventWidgetItem(const QObject* ip_widget)
{
    return d.GetType("event_toolbar_widget")->HasItem(Value(ip_widget));
}

QString SoundOf(const QString& i_eventType)
{
    return d.GetType("event_sound")->GetItem(i_eventType)["event_sound_file"].AsString();
}

} // namespace

EventToolBar::EventToolBar(QWidget* ip_parent) : QToolBar(ip_parent)
{
    eventToolBar = this;
    setMovable(false);
    d.NewType("event_toolbar_action", Primary, false, true)
        ->RelateToType(d.NewType("event_toolbar_widget", Primary, false, true), Many, One, false);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addAction(QString());
    m_placeholderOnly = true;
    m_iconTimer.setInterval(1000);
    connect(&m_iconTimer, &QTimer::timeout, this, &EventToolBar::OnIconAlertTimeout);
    connect(qApp, &QApplication::focusChanged, this, &EventToolBar::OnApplicationFocusChanged);
    hide();
    if (dataSaver)
        dataSaver->AddDataLoadedEventHandler(this);
    d.NewType("event_sound", Primary, false, true)
        ->RelateToType(d.NewType("event_sound_file", Tertiary, false, true), Many, One, false);
    if (dataSaver) {
        // Sound choices are saved with the client data. The two toolbar types hold addresses,
        // which mean nothing in another run, and are not registered.
        dataSaver->AddSavedType("event_sound");
        dataSaver->AddSavedType("event_sound_file");
    }
}

EventToolBar::~EventToolBar()
{
    if (eventToolBar == this)
        eventToolBar = nullptr;
}

void EventToolBar::AddEvent(const QString& i_buttonText, const QString& i_icon, QWidget* ip_widget,
                            const QString& i_popupText, const QString& i_eventType, bool i_allowFurther)
{
    ApplicationHost* host = ApplicationHost::Obj();
    // Until start-up has finished an event is dropped whole, without even a tab mark.
    if (!host || !host->IsInitialized() || !ip_widget)
        return;
    TabWidget::MarkTabActivity(ip_widget);
    const bool active = host->IsActiveWindow();
    if (!active)
        AddPendingIcon(i_icon);
    // In an active window a visible widget gets no more than the tab mark. In an inactive window
    // it still gets icon, balloon and sound, but no button, as it is already on display.
    if (active && ip_widget->isVisible())
        return;
    if (!i_popupText.isEmpty())
        host->PopupAlert(i_popupText);
    if (!i_eventType.isEmpty())
        PlaySound(i_eventType);
    if (ip_widget->isVisible())
        return;
    // Without i_allowFurther, a widget that already has a button gets no second one.
    if (EventWidgetItem(ip_widget).IsNull() || i_allowFurther)
        AddButton(i_buttonText, i_icon, ip_widget);
}

void EventToolBar::AddPendingIcon(const QString& i_icon)
{
    // Index and timer start only with the first pending icon. Restarting the timer on each event
    // would keep it from firing while events arrive faster than once a second.
    if (m_pendingIcons.empty()) {
        m_iconIndex = 0;
        m_iconTimer.start();
    }
    m_pendingIcons.insert(i_icon);
}

void EventToolBar::PlaySound(const QString& i_eventType)
{
    QString file = SoundOf(i_eventType);
    // An event type without its own sound uses the one for "default"; if that is empty too,
    // nothing plays.
    if (file.isEmpty())
        file = SoundOf("default");
    if (!file.isEmpty())
        SoundPlayer::Obj().Play(file);
}

void EventToolBar::AddButton(const QString& i_buttonText, const QString& i_icon, QWidget* ip_widget)
{
    if (m_placeholderOnly) {
        const QList<QAction*> placeholder = actions();
        for (QAction* action : placeholder) {
            removeAction(action);
            action->deleteLater();
        }
        m_placeholderOnly = false;
    }
    if (!SettingIsYes("show_event_buttons"))
        return;
    // A button text is not rich text, but '&' would make a shortcut of a name.
    QString text = i_buttonText;
    QAction* action = addAction(ResourceIcon(i_icon), text.replace('&', "&&"));
    connect(action, &QAction::triggered, this, &EventToolBar::OnActionTriggered);
    // Both addresses go in as QObject pointers, the form in which ActionItem and EventWidgetItem
    // look them up.
    d.GetType("event_toolbar_action")->GetItem(Value(static_cast<QObject*>(action))) +=
        d.GetType("event_toolbar_widget")->GetItem(Value(static_cast<QObject*>(ip_widget)));
    // A widget can have several buttons; the unique connection keeps its destruction from being
    // handled once per button.
    connect(ip_widget, &QObject::destroyed, this, &EventToolBar::OnWidgetDestroyed, Qt::UniqueConnection);
    show();
}

void EventToolBar::OnActionTriggered()
{
    if (g_showIsOver)
        return;
    auto* action = qobject_cast<QAction*>(sender());
    const Item actionItem = ActionItem(action);
    const Item widgetItem = actionItem["event_toolbar_widget"];
    if (actionItem.IsNull() || widgetItem.IsNull())
        return;
    // The pointer is read before the items are removed.
    QWidget* widget = widgetItem.AsPtr<QWidget>();
    TakeAction(action);
    ShowPlaceholderWhenEmpty();
    actionItem.Remove();
    // Other buttons may still lead to this widget: of three, one click leaves two, and the
    // widget's item must stay for them.
    if (!widgetItem.IsConnected("event_toolbar_action"))
        widgetItem.Remove();
    // Focusing comes last, when the bar and its items are consistent again, since it can cause
    // focus changes that call back into this class.
    FocusWidget(widget);
}

void EventToolBar::TakeAction(QAction* ip_action)
{
    removeAction(ip_action);
    // The action may be the sender of the signal being handled, so its deletion waits for the
    // event loop.
    ip_action->deleteLater();
}

void EventToolBar::ShowPlaceholderWhenEmpty()
{
    if (!actions().isEmpty())
        return;
    addAction(QString());
    m_placeholderOnly = true;
    hide();
}

void EventToolBar::RemoveEvents(QWidget* ip_widget)
{
    RemoveEventsOf(ip_widget);
}

// By address only: a destroyed widget is no longer a QWidget when it reports.
void EventToolBar::RemoveEventsOf(const QObject* ip_widget)
{
    const Item widgetItem = EventWidgetItem(ip_widget);
    if (widgetItem.IsNull())
        return;
    // The loop walks its own set, because removing an action item changes the relation it was read
    // from.
    const ItemSet actionItems = widgetItem.GetItems("event_toolbar_action");
    for (const Item& actionItem : actionItems) {
        TakeAction(actionItem.AsPtr<QAction>());
        actionItem.Remove();
    }
    ShowPlaceholderWhenEmpty();
    // A leftover item would make a new widget at the same address look as if it already had a
    // button.
    widgetItem.Remove();
}

void EventToolBar::OnWidgetDestroyed(QObject* ip_widget)
{
    if (g_showIsOver)
        return;
    RemoveEventsOf(ip_widget);
}

void EventToolBar::OnIconAlertTimeout()
{
    ApplicationHost* host = ApplicationHost::Obj();
    if (m_pendingIcons.empty() || !host)
        return;
    // With two pending icons, successive ticks show icon 0, icon 1 and then the normal icon, so
    // the cycle repeats every three seconds.
    if (m_iconIndex < int(m_pendingIcons.size())) {
        host->SetApplicationIcon(*std::next(m_pendingIcons.begin(), m_iconIndex));
        ++m_iconIndex;
    } else {
        m_iconIndex = 0;
        host->ResetApplicationIcon();
    }
}

void EventToolBar::OnApplicationFocusChanged(QWidget* /*ip_old*/, QWidget* /*ip_new*/)
{
    if (g_showIsOver)
        return;
    // Emptying the set also lets the next AddPendingIcon start the timer again.
    m_pendingIcons.clear();
    m_iconTimer.stop();
    if (ApplicationHost* host = ApplicationHost::Obj())
        host->ResetApplicationIcon();
}
