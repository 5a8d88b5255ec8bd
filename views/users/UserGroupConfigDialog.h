#pragma once

#include "store/Data.h"

#include <QDialog>
#include <memory>

class QListWidgetItem;
class Ui_UserGroupConfigDialog;

// The settings of the user groups, one group at a time: its download
// priority, whether it accepts uploads, and its deletion. Every change is
// written at once. One exists at a time, named by userGroupConfigDialog.
class UserGroupConfigDialog : public QDialog, public DataHandler {
    Q_OBJECT

public:
    explicit UserGroupConfigDialog(QWidget* ip_parent);
    ~UserGroupConfigDialog() override;

    void OnUserGroupAdded(Item i_group);
    void OnUserGroupRemoved(Item i_group);

private slots:
    void OnCurrentGroupItemChanged(QListWidgetItem* ip_currentItem, QListWidgetItem* ip_lastItem);
    void OnPrioritySpinValueChanged(int i_value);
    void OnAcceptUploadsCheckboxToggled(bool i_toggled);
    void OnDeleteClicked();

private:
    // The group of the current row; null without one.
    Item CurrentGroup() const;
    void EnableControls(bool i_enabled);

    std::unique_ptr<Ui_UserGroupConfigDialog> mp_ui;
};

extern UserGroupConfigDialog* userGroupConfigDialog;
