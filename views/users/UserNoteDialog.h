#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class Ui_UserNoteDialog;

// Edits the note kept about one user. At most one is open per user: the user
// item is bound to it through a "user_note_dialog" item valued by its
// address. Saving writes the note and closes; the dialog deletes itself when
// closed.
class UserNoteDialog : public QDialog {
    Q_OBJECT

public:
    UserNoteDialog(const QString& i_user, QWidget* ip_parent);
    ~UserNoteDialog() override;

    // Declares "user_note_dialog" (not saved), after the load.
    static void Init();
    // The open note dialog of the user, brought forward, or a new one
    // without a parent; the caller shows it.
    static UserNoteDialog* GetDialog(const QString& i_user);

public slots:
    void OnSaveNote();
    void OnClearNote();

private:
    std::unique_ptr<Ui_UserNoteDialog> mp_ui;
    QString m_user;
};
