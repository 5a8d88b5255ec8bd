#pragma once

#include "store/Data.h"

#include <QPointer>
#include <functional>
#include <QString>
#include <QToolBar>

class QPushButton;
class QTreeWidget;

// The context tool bar. Views register widgets under the name of an action
// set; while the keyboard focus is inside a registered widget, the bar shows
// that set's actions. A click emits ActionTriggered with the registered widget
// and the action's id, after filling the keys that the handler reads with
// GetKey. At its ends the bar carries the Online/Away button and the
// supporter button. All registrations live in unsaved item types.
class ActionSetToolBar : public QToolBar {
    Q_OBJECT

public:
    explicit ActionSetToolBar(QWidget* ip_parent = nullptr);
    ~ActionSetToolBar() override;

    // From here on the bar follows the focus.
    void Init();

    void AddSetAction(const QString& i_set, const QString& i_id, const QString& i_text, const QString& i_icon,
                      bool i_needsListSelection);
    void RegisterWidget(QWidget* ip_widget, const QString& i_set);
    void AddWidgetKey(QWidget* ip_widget, const QString& i_key, const QString& i_value);
    void AddWidgetColumnKey(QWidget* ip_widget, const QString& i_key, int i_column);
    QString GetKey(const QString& i_key);
    void SetWidgetActionText(QWidget* ip_widget, const QString& i_id, const QString& i_text);
    void SetWidgetActionHidden(QWidget* ip_widget, const QString& i_id, bool i_hidden);

    void Clear();
    void ChangeSet(QWidget* ip_widget, const QString& i_set);
    void ClearAndDeleteActions();
    void AddSupportLarkspurButton();

    // The text of the supporter button for the privilege seconds left, empty
    // for none: whole days, a remaining half day or more counting as one.
    static QString DaysLeftText(qint64 i_seconds);

signals:
    void ActionTriggered(QWidget* ip_widget, QString i_action);
    // The Online/Away button asks for this away state; the away manager
    // stores it and answers with its AwaySet, connected to OnAwaySet.
    void AwayRequested(bool i_away);

public slots:
    void OnActionTriggered(bool i_checked);
    void OnApplicationFocusChanged(QWidget* ip_oldWidget, QWidget* ip_widget);
    void OnSupportLarkspurButtonClicked();
    void OnReceivedOwnPrivilegesStatus(int i_seconds);
    void OnWidgetDestroyed(QObject* ip_widget);
    void OnStatusButtonClicked();
    void OnAwaySet(bool i_away);

private:
    void DeclareTypes();
    QWidget* PageOnDisplay(QWidget* ip_widget) const;
    void ShowNoSet();
    void AddActionsOf(const Item& i_set, const Item& i_widget);
    void ApplyFixedKeys(const Item& i_widget);
    void ApplyColumnKeys(const QTreeWidget* ip_tree);
    void SetSupporterFace();
    void SetStatusFace(bool i_away);
    void ForEachShownAction(const Item& i_id, const std::function<void(QAction*)>& i_apply);
    bool IsCurrentWidget(QWidget* ip_widget) const;
    void DropRegistration(const Item& i_widget);

    QString m_currentSetName;
    Item m_currentWidgetItem;
    QPointer<QTreeWidget> mp_currentTree;
    QPointer<QWidget> mp_currentWidget;
    quint64 m_nextActionOrder = 0;
    bool m_focusChangeInProgress = false;
    QPointer<QPushButton> mp_supporterButton;
    QPointer<QPushButton> mp_statusButton;
    bool m_initialized = false;
};

extern ActionSetToolBar* actionBar;
