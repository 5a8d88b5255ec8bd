#pragma once

// The note a user keeps about another user. For now only its start-up part:
// the binding of a user to the one note dialog open for it.
class UserNoteDialog {
public:
    // Declares "user_note_dialog" (not saved), after the load.
    static void Init();
};
