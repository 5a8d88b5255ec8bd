#pragma once

#include "store/Data.h"

#include <QDialog>
#include <QString>
#include <memory>

class QListWidgetItem;
class Ui_UserGroupsDialog;

// The groups of one user of the user list, one checkable row per group:
// checking a row makes the user a member at once, unchecking ends it. It
// also creates groups, and follows groups made or deleted anywhere. Several
// may be open, also for the same user.
class UserGroupsDialog : public QDialog, public DataHandler {
    Q_OBJECT

public:
    UserGroupsDialog(const QString& i_userName, QWidget* ip_parent);
    ~UserGroupsDialog() override;

    void OnUserGroupAdded(Item i_group);
    void OnUserGroupRemoved(Item i_group);

public slots:
    void OnNewGroupButtonClicked();
    void OnGroupItemChanged(QListWidgetItem* ip_item);

private:
    // The user's entry on the user list; null once the user has left it.
    Item ListEntry() const;
    void AddRow(const Item& i_group, bool i_checked);

    std::unique_ptr<Ui_UserGroupsDialog> mp_ui;
    QString m_userName;
};
