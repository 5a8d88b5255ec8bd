/*
 * Edits the group memberships of one user and writes each change straight to the store. The
 * constructor subscribes to the group type's added and removed events and fills the list; after
 * that the rows follow those events, whoever causes them. A click travels through
 * OnGroupItemChanged to the user's list entry, which is where memberships are kept. The entry is
 * looked up again for each click, as the user may leave the list while the dialog is open.
 */
#include "UserGroupsDialog.h"

#include "ui_UserGroupsDialog.h"

UserGroupsDialog::UserGroupsDialog(const QString& i_userName, QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(std::make_unique<Ui_UserGroupsDialog>()), m_userName(i_userName)
{
    mp_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    Type* groups = d.GetType("user_list_group");
    groups->m_itemAddedEvent.AddHandler(new EventHandler<UserGroupsDialog, Item>(this, &UserGroupsDialog::OnUserGroupAdded));
    groups->m_itemRemovedEvent.AddHandler(
        new EventHandler<UserGroupsDialog, Item>(this, &UserGroupsDialog::OnUserGroupRemoved));
    setWindowTitle("User Groups for [" + i_userName + "]");
    const Item entry = ListEntry();
    for (const Item& group : groups->GetItems())
        AddRow(group, entry.IsConnected(group));
    // Only now: building the rows writes nothing.
    connect(mp_ui->groupListWidget, &QListWidget::itemChanged, this, &UserGroupsDialog::OnGroupItemChanged);
    connect(mp_ui->newGroupButton, &QPushButton::clicked, this, &UserGroupsDialog::OnNewGroupButtonClicked);
}

UserGroupsDialog::~UserGroupsDialog() = default;

Item UserGroupsDialog::ListEntry() const
{
    return d.GetType("user")->HasItem(Value(m_userName))["in_user_list"];
}

void UserGroupsDialog::AddRow(const Item& i_group, bool i_checked)
{
    auto* row = new QListWidgetItem(i_group.AsString());
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    // The state is set while the row is outside the list widget, so no itemChanged is emitted.
    // Rows added after the constructor connected that signal thus write no membership either.
    row->setCheckState(i_checked ? Qt::Checked : Qt::Unchecked);
    mp_ui->groupListWidget->addItem(row);
}

void UserGroupsDialog::OnUserGroupAdded(Item i_group)
{
    AddRow(i_group, false);
}

// A deleted group's row goes, so that no later click can make it anew.
void UserGroupsDialog::OnUserGroupRemoved(Item i_group)
{
    const QList<QListWidgetItem*> rows = mp_ui->groupListWidget->findItems(i_group.AsString(), Qt::MatchExactly);
    if (!rows.isEmpty())
        delete rows.first();
}

// Groups are only looked up here, never made; a user who has left the list
// has no entry, and then nothing is written.
void UserGroupsDialog::OnGroupItemChanged(QListWidgetItem* ip_item)
{
    const Qt::CheckState state = ip_item->checkState();
    if (state == Qt::PartiallyChecked || ip_item->text().isEmpty())
        return;
    const Item entry = ListEntry();
    const Item group = d.GetType("user_list_group")->HasItem(Value(ip_item->text()));
    if (entry.IsNull() || group.IsNull())
        return;
    // The store decides and not the box, which may be stale: with two dialogs open for one user,
    // checking a group in the second after the first finds the user a member and writes nothing.
    const bool member = entry.IsConnected(group);
    if (state == Qt::Checked && !member)
        entry += group;
    else if (state == Qt::Unchecked && member)
        entry -= group;
}

void UserGroupsDialog::OnNewGroupButtonClicked()
{
    const QString name = mp_ui->newGroupEdit->text().trimmed();
    mp_ui->newGroupEdit->clear();
    // GetItem makes the group when the name is new. Its row is not added here but by
    // OnUserGroupAdded, unchecked, in each open dialog.
    if (!name.isEmpty())
        d.GetType("user_list_group")->GetItem(Value(name));
}
