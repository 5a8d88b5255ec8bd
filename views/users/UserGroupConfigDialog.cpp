/*
 * Edits the user list's groups: their upload priority, whether uploads are accepted from them, and
 * their deletion. The rows follow the group type's added and removed events, so the list also
 * reflects changes made elsewhere. The row text is the only link from a row to its group, and each
 * slot looks the group up again by that text. Edits are written to the store at once, with no
 * separate save step.
 */
#include "UserGroupConfigDialog.h"

#include "ui_UserGroupConfigDialog.h"
#include "ui_services/Prompts.h"

UserGroupConfigDialog* userGroupConfigDialog = nullptr;

UserGroupConfigDialog::UserGroupConfigDialog(QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(std::make_unique<Ui_UserGroupConfigDialog>())
{
    userGroupConfigDialog = this;
    mp_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    Type* groups = d.GetType("user_list_group");
    groups->m_itemAddedEvent.AddHandler(
        new EventHandler<UserGroupConfigDialog, Item>(this, &UserGroupConfigDialog::OnUserGroupAdded));
    groups->m_itemRemovedEvent.AddHandler(
        new EventHandler<UserGroupConfigDialog, Item>(this, &UserGroupConfigDialog::OnUserGroupRemoved));
    // Groups that already exist raise no added event, so they are passed through the same handler
    // by hand.
    for (const Item& group : groups->GetItems())
        OnUserGroupAdded(group);
    // Filling the list selects no row, so the controls start disabled until a group is chosen.
    EnableControls(false);
    connect(mp_ui->groupList, &QListWidget::currentItemChanged, this,
            &UserGroupConfigDialog::OnCurrentGroupItemChanged);
    connect(mp_ui->prioritySpinBox, qOverload<int>(&QSpinBox::valueChanged), this,
            &UserGroupConfigDialog::OnPrioritySpinValueChanged);
    connect(mp_ui->acceptUploadsCheckBox, &QCheckBox::toggled, this,
            &UserGroupConfigDialog::OnAcceptUploadsCheckboxToggled);
    connect(mp_ui->deleteButton, &QPushButton::clicked, this, &UserGroupConfigDialog::OnDeleteClicked);
}

UserGroupConfigDialog::~UserGroupConfigDialog()
{
    if (userGroupConfigDialog == this)
        userGroupConfigDialog = nullptr;
}

void UserGroupConfigDialog::OnUserGroupAdded(Item i_group)
{
    mp_ui->groupList->addItem(i_group.AsString());
}

void UserGroupConfigDialog::OnUserGroupRemoved(Item i_group)
{
    // The whole name must match: removing "Work" must leave the row "Workmates" alone. Deleting
    // the item also takes it out of the list widget.
    const QList<QListWidgetItem*> rows = mp_ui->groupList->findItems(i_group.AsString(), Qt::MatchExactly);
    if (!rows.isEmpty())
        delete rows.first();
}

Item UserGroupConfigDialog::CurrentGroup() const
{
    const QListWidgetItem* row = mp_ui->groupList->currentItem();
    // Null when no row is current or the named group is gone; the slots that write return early on
    // it.
    return row ? d.GetType("user_list_group")->HasItem(Value(row->text())) : Item();
}

void UserGroupConfigDialog::EnableControls(bool i_enabled)
{
    mp_ui->prioritySpinBox->setEnabled(i_enabled);
    mp_ui->acceptUploadsCheckBox->setEnabled(i_enabled);
    mp_ui->deleteButton->setEnabled(i_enabled);
}

// Showing the group's values runs the controls' slots, which write back the
// same values.
void UserGroupConfigDialog::OnCurrentGroupItemChanged(QListWidgetItem* ip_currentItem, QListWidgetItem*)
{
    // There is no current row, for example once the last group has been deleted.
    if (!ip_currentItem) {
        EnableControls(false);
        mp_ui->groupBox->setTitle("");
        return;
    }
    EnableControls(true);
    mp_ui->groupBox->setTitle(ip_currentItem->text());
    const Item group = CurrentGroup();
    // The new row is already current here, so the slots write to the group being shown, not to the
    // one just left.
    mp_ui->prioritySpinBox->setValue(group["group_download_priority"].AsInt());
    mp_ui->acceptUploadsCheckBox->setChecked(group.IsConnected("accept_uploads"));
}

// One priority item per number, shared by the groups that have it; below 1
// a group has none.
void UserGroupConfigDialog::OnPrioritySpinValueChanged(int i_value)
{
    const Item group = CurrentGroup();
    if (group.IsNull())
        return;
    if (i_value < 1)
        group.Disconnect("group_download_priority");
    else
        group += d.GetType("group_download_priority")->GetItem(Value(i_value));
}

void UserGroupConfigDialog::OnAcceptUploadsCheckboxToggled(bool i_toggled)
{
    const Item group = CurrentGroup();
    if (group.IsNull())
        return;
    const Item flag = d.GetType("accept_uploads")->GetGlobalNullItem();
    // Moving from a ticked group to an unticked one unticks the box and runs this slot with false,
    // though the new group has no flag to take away; hence the connection test.
    if (i_toggled)
        group += flag;
    else if (group.IsConnected(flag))
        group -= flag;
}

void UserGroupConfigDialog::OnDeleteClicked()
{
    const Item group = CurrentGroup();
    if (group.IsNull())
        return;
    // No is the default button, so pressing Enter straight away keeps the group.
    const QMessageBox::StandardButton answer =
        Prompts::Obj().Question(nullptr, "Delete group?", "Are you sure you want to delete this user group?",
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Only the group is removed here; its row goes through the removed event.
    if (answer == QMessageBox::Yes)
        group.Remove();
}
