#pragma once

#include "store/Data.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// Shares a new folder (null item) or edits who may see a shared one: everyone,
// every user on the user list, or the members of chosen user groups; and,
// when not open to everyone, whether its files are still shown to everyone.
// The choices become connections of the "shared_folder" item. Deletes itself
// when closed, so it must be made with new.
class AddSharedFolderDialog : public QDialog {
    Q_OBJECT

public:
    AddSharedFolderDialog(Item i_folder, QWidget* ip_parent);

public slots:
    // Closes the dialog, then shares the chosen folder and writes the access.
    void accept() override;

private slots:
    void OnSelectFolderClicked();
    void OnAccessibleToEveryoneCheckStateChanged(int i_checkState);
    void OnAccessibleToUserListCheckStateChanged(int i_checkState);
    void OnEveryoneCheckBoxToggled(bool i_checked);

private:
    void BuildForm();
    void ShowFolder(const Item& i_folder);
    void AddGroupRows(const Item& i_folder);
    Item TargetFolder(const QString& i_path) const;
    void WriteAccess(const Item& i_folder) const;
    void WriteGroups(const Item& i_folder) const;

    // The edited folder is kept by its path, not its item: the folder may be
    // unshared while the dialog is open.
    QString m_editedPath;
    QPushButton* mp_selectFolderButton = nullptr;
    QLineEdit* mp_selectedFolderEdit = nullptr;
    QCheckBox* mp_everyoneCheckBox = nullptr;
    QCheckBox* mp_userListCheckBox = nullptr;
    QListWidget* mp_groupsListWidget = nullptr;
    QCheckBox* mp_visibleCheckBox = nullptr;
    QDialogButtonBox* mp_buttonBox = nullptr;
};
