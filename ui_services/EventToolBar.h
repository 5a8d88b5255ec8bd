#pragma once

#include "store/DataLoadedEventHandler.h"

#include <QString>
#include <QTimer>
#include <QToolBar>
#include <set>

// The event tool bar. Views raise events here (a private message, room chat,
// a finished download, a user coming online, ...): the bar marks the tabs
// that hide the event's widget, cycles the application icon while the main
// window is not active, shows a tray balloon, plays the event type's sound
// and adds a button that takes the user to the widget. It is hidden while no
// button is pending.
class EventToolBar : public QToolBar, public DataLoadedEventHandler {
    Q_OBJECT

public:
    explicit EventToolBar(QWidget* ip_parent = nullptr);
    ~EventToolBar() override;

    void AddEvent(const QString& i_buttonText, const QString& i_icon, QWidget* ip_widget, const QString& i_popupText,
                  const QString& i_eventType, bool i_allowFurther);
    void RemoveEvents(QWidget* ip_widget);
    // The icon alert's one-second timer, for tests that fire its ticks.
    QTimer& IconAlertTimer() { return m_iconTimer; }

public slots:
    void OnActionTriggered();
    void OnWidgetDestroyed(QObject* ip_widget);
    void OnIconAlertTimeout();
    void OnApplicationFocusChanged(QWidget* ip_old, QWidget* ip_new);

private:
    void AddPendingIcon(const QString& i_icon);
    void PlaySound(const QString& i_eventType);
    void AddButton(const QString& i_buttonText, const QString& i_icon, QWidget* ip_widget);
    void RemoveEventsOf(const QObject* ip_widget);
    void TakeAction(QAction* ip_action);
    void ShowPlaceholderWhenEmpty();

    bool m_placeholderOnly = false;
    // Ordered by character code, without duplicates.
    std::set<QString> m_pendingIcons;
    int m_iconIndex = 0;
    QTimer m_iconTimer;
};

extern EventToolBar* eventToolBar;
