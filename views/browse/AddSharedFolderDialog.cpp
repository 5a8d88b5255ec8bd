/*
 * Builds the sharing form, fills it from an existing share or leaves the defaults for a new one,
 * and on acceptance turns the check boxes into connections of the folder's item. Signals between
 * the boxes keep the form consistent: access for everyone implies the user list, and either of
 * them disables the group list. The item to write to is found only at acceptance, from the path.
 */
#include "AddSharedFolderDialog.h"

#include "server/ServerItems.h"
#include "shares/SharedFoldersManager.h"
#include "ui_services/Prompts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Names the widget and returns the same pointer with its own type, so that a widget can be made,
// named and stored in one expression.
template <class T>
T* Named(T* ip_widget, const char* i_name)
{
    ip_widget->setObjectName(i_name);
    return ip_widget;
}

} // namespace

AddSharedFolderDialog::AddSharedFolderDialog(Item i_folder, QWidget* ip_parent) : QDialog(ip_parent)
{
    BuildForm();
    setAttribute(Qt::WA_DeleteOnClose);
    // A new folder starts as accessible to everyone, where this choice has no use; ShowFolder
    // shows the box again for a share that is not public.
    mp_visibleCheckBox->hide();
    if (i_folder.IsNotNull())
        ShowFolder(i_folder);
    AddGroupRows(i_folder);
    // Connected after ShowFolder, which sets the visibility of the box itself.
    connect(mp_everyoneCheckBox, &QCheckBox::toggled, this, &AddSharedFolderDialog::OnEveryoneCheckBoxToggled);
}

void AddSharedFolderDialog::BuildForm()
{
    setObjectName("AddSharedFolderDialog");
    resize(383, 452);
    setWindowTitle("Add Shared Folder");
    auto* layout = new QVBoxLayout(this);
    auto* folderRow = new QHBoxLayout;
    mp_selectFolderButton = Named(new QPushButton("Select &Folder", this), "selectFolderButton");
    mp_selectedFolderEdit = Named(new QLineEdit(this), "selectedFolderEdit");
    mp_selectedFolderEdit->setReadOnly(true);
    folderRow->addWidget(mp_selectFolderButton);
    folderRow->addWidget(mp_selectedFolderEdit);
    layout->addLayout(folderRow);
    mp_everyoneCheckBox = Named(new QCheckBox("Folder accessible to everyone", this), "everyoneCheckBox");
    mp_everyoneCheckBox->setChecked(true);
    mp_userListCheckBox = Named(new QCheckBox("Folder accessible to all user list users", this), "userListCheckBox");
    mp_userListCheckBox->setChecked(true);
    // The slots that keep the boxes consistent are connected at the end of this method, so the
    // state that goes with a checked everyone box is set by hand here and for the group list
    // below.
    mp_userListCheckBox->setEnabled(false);
    layout->addWidget(mp_everyoneCheckBox);
    layout->addWidget(mp_userListCheckBox);
    layout->addSpacing(10);
    layout->addWidget(Named(new QLabel("Folder accessible to specific user list groups:", this), "label"));
    mp_groupsListWidget = Named(new QListWidget(this), "groupsListWidget");
    mp_groupsListWidget->setSortingEnabled(true);
    mp_groupsListWidget->setEnabled(false);
    layout->addWidget(mp_groupsListWidget);
    mp_visibleCheckBox = Named(new QCheckBox("Folder is visible to everyone", this), "visibleCheckBox");
    layout->addWidget(mp_visibleCheckBox);
    layout->addStretch();
    mp_buttonBox = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "buttonBox");
    layout->addWidget(mp_buttonBox);
    connect(mp_buttonBox, &QDialogButtonBox::accepted, this, &AddSharedFolderDialog::accept);
    connect(mp_buttonBox, &QDialogButtonBox::rejected, this, &AddSharedFolderDialog::reject);
    connect(mp_selectFolderButton, &QPushButton::clicked, this, &AddSharedFolderDialog::OnSelectFolderClicked);
    connect(mp_everyoneCheckBox, &QCheckBox::stateChanged, this,
            &AddSharedFolderDialog::OnAccessibleToEveryoneCheckStateChanged);
    connect(mp_userListCheckBox, &QCheckBox::stateChanged, this,
            &AddSharedFolderDialog::OnAccessibleToUserListCheckStateChanged);
}

// An existing share: its path, fixed, and its current access.
void AddSharedFolderDialog::ShowFolder(const Item& i_folder)
{
    // A path kept here also marks the dialog as editing: TargetFolder then looks the share up
    // instead of adding one.
    m_editedPath = i_folder.AsString();
    mp_selectFolderButton->setEnabled(false);
    mp_selectedFolderEdit->setEnabled(false);
    mp_selectedFolderEdit->setText(m_editedPath);
    if (!i_folder.IsConnected("shared_public")) {
        // The order matters. Unchecking this box runs its slot, which enables the user list box
        // and leaves the groups disabled while that box is still checked. If the next line then
        // unchecks it, its own slot enables the groups.
        mp_everyoneCheckBox->setChecked(false);
        mp_userListCheckBox->setChecked(i_folder.IsConnected("shared_userlist"));
        mp_visibleCheckBox->show();
    }
    // Set for a public share too, although the box stays hidden there, because accept() writes its
    // state back in either case.
    mp_visibleCheckBox->setChecked(i_folder.IsConnected("visible_to_non_shared"));
}

void AddSharedFolderDialog::AddGroupRows(const Item& i_folder)
{
    for (const Item& group : d.GetType("user_list_group")->GetItems()) {
        auto* row = new QListWidgetItem(group.AsString(), mp_groupsListWidget);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // A new folder is a null item with no links to ask for, so its rows start unchecked.
        const bool linked = i_folder.IsNotNull() && i_folder.IsConnected(group);
        row->setCheckState(linked ? Qt::Checked : Qt::Unchecked);
    }
}

void AddSharedFolderDialog::OnSelectFolderClicked()
{
    const QString chosen =
        QDir::fromNativeSeparators(Prompts::Obj().ExistingDirectory(this, "Select Folder to Share"));
    // An empty answer leaves the path chosen earlier in place.
    if (!chosen.isEmpty())
        mp_selectedFolderEdit->setText(chosen);
}

void AddSharedFolderDialog::OnAccessibleToEveryoneCheckStateChanged(int i_checkState)
{
    if (i_checkState == Qt::Checked) {
        mp_userListCheckBox->setEnabled(false);
        mp_userListCheckBox->setChecked(true);
        // Needed besides the line above: a user list box that was already checked emits no signal,
        // so its slot would not run.
        mp_groupsListWidget->setEnabled(false);
    } else if (i_checkState == Qt::Unchecked) {
        mp_userListCheckBox->setEnabled(true);
        // Checking everyone also checked the user list box, so after unchecking everyone the
        // groups usually stay disabled until that box is unchecked as well.
        mp_groupsListWidget->setEnabled(!mp_userListCheckBox->isChecked());
    }
}

void AddSharedFolderDialog::OnAccessibleToUserListCheckStateChanged(int i_checkState)
{
    if (i_checkState == Qt::Checked)
        mp_groupsListWidget->setEnabled(false);
    else if (i_checkState == Qt::Unchecked)
        mp_groupsListWidget->setEnabled(true);
}

void AddSharedFolderDialog::OnEveryoneCheckBoxToggled(bool i_checked)
{
    mp_visibleCheckBox->setVisible(!i_checked);
}

void AddSharedFolderDialog::accept()
{
    // Deletion on close is deferred to the event loop, so the widgets can still be read after this
    // call.
    QDialog::accept();
    const QString path = mp_selectedFolderEdit->text();
    // Accepting without a chosen folder just closes the dialog.
    if (path.isEmpty())
        return;
    const Item folder = TargetFolder(path);
    if (folder.IsNull())
        return;
    WriteAccess(folder);
    ServerItems::SetFlag(folder, "visible_to_non_shared", mp_visibleCheckBox->isChecked());
}

// The edited share as it stands now (null when it was unshared meanwhile),
// or the share of a newly chosen folder.
Item AddSharedFolderDialog::TargetFolder(const QString& i_path) const
{
    // This lookup creates nothing, so a folder unshared while the dialog was open is not shared
    // again.
    if (!m_editedPath.isEmpty())
        return d.GetType("shared_folder")->HasItem(Value(m_editedPath));
    return sharedFoldersManager ? sharedFoldersManager->AddSharedFolder(i_path) : Item();
}

// Everyone keeps the other links; the user list keeps the group links;
// otherwise every group row writes its own state.
void AddSharedFolderDialog::WriteAccess(const Item& i_folder) const
{
    if (mp_everyoneCheckBox->isChecked()) {
        ServerItems::SetFlag(i_folder, "shared_public", true);
        return;
    }
    // A folder going from everyone to two checked groups loses "shared_public" here and
    // "shared_userlist" below, and then WriteGroups connects the two groups.
    ServerItems::SetFlag(i_folder, "shared_public", false);
    if (mp_userListCheckBox->isChecked()) {
        ServerItems::SetFlag(i_folder, "shared_userlist", true);
        return;
    }
    ServerItems::SetFlag(i_folder, "shared_userlist", false);
    WriteGroups(i_folder);
}

// The rows are the groups as they were when the dialog opened: a checked row
// of a group deleted since makes the group again, an unchecked one makes
// nothing.
void AddSharedFolderDialog::WriteGroups(const Item& i_folder) const
{
    Type* groups = d.GetType("user_list_group");
    for (int row = 0; row < mp_groupsListWidget->count(); ++row) {
        const QListWidgetItem* entry = mp_groupsListWidget->item(row);
        // The row's text is the key to its group, as the rows hold no items; the position says
        // nothing, since the list sorts itself.
        const Value name(entry->text());
        if (entry->checkState() == Qt::Checked)
            i_folder.Connect(groups->GetItem(name));
        else if (const Item group = groups->HasItem(name); group.IsNotNull())
            i_folder.Disconnect(group);
    }
}
