#pragma once

#include <QStringList>

class QWidget;

// The note a user keeps about another user. For now only its start-up part:
// the binding of a user to the one note dialog open for it.
class UserNoteDialog {
public:
    // Declares "user_note_dialog" (not saved), after the load.
    static void Init();
    // The note dialog of the user. For now it has no window: it returns
    // null and records the user, in order, in RequestedUsers().
    static QWidget* GetDialog(const QString& i_user);
    static QStringList& RequestedUsers();
};
