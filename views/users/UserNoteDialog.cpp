#include "UserNoteDialog.h"

#include "store/Data.h"
#include "ui_UserNoteDialog.h"

void UserNoteDialog::Init()
{
    Type* dialogs = d.NewType("user_note_dialog", Primary, false, true);
    dialogs->RelateToType(d.GetType("user"), One, One, false);
}

UserNoteDialog* UserNoteDialog::GetDialog(const QString& i_user)
{
    const Item user = d.GetType("user")->GetItem(Value(i_user));
    const Item bound = user["user_note_dialog"];
    if (bound.IsNotNull()) {
        auto* open = bound.AsPtr<UserNoteDialog>();
        open->activateWindow();
        return open;
    }
    auto* dialog = new UserNoteDialog(i_user, nullptr);
    user += d.GetType("user_note_dialog")->GetItem(Value(dialog));
    return dialog;
}

// The note is shown as plain text, so that markup in it stays the text it is.
UserNoteDialog::UserNoteDialog(const QString& i_user, QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(std::make_unique<Ui_UserNoteDialog>()), m_user(i_user)
{
    mp_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    const Item note = d.GetType("user")->HasItem(Value(i_user))["user_note"];
    if (note.IsNotNull())
        mp_ui->noteEdit->setPlainText(note.AsString());
    setWindowIcon(QIcon(":/icons/note_icon"));
    setWindowTitle(i_user);
    connect(mp_ui->saveButton, &QPushButton::clicked, this, &UserNoteDialog::OnSaveNote);
    connect(mp_ui->clearButton, &QPushButton::clicked, this, &UserNoteDialog::OnClearNote);
}

UserNoteDialog::~UserNoteDialog()
{
    if (Type* dialogs = d.HasType("user_note_dialog"))
        dialogs->HasItem(Value(this)).Remove();
}

// Users with the same text share one note item, so a changed note is another
// item, never the old one renamed.
void UserNoteDialog::OnSaveNote()
{
    const QString text = mp_ui->noteEdit->toPlainText().trimmed();
    const Item user = d.GetType("user")->GetItem(Value(m_user));
    if (text.isEmpty())
        user.Disconnect("user_note");
    else
        user += d.GetType("user_note")->GetItem(Value(text));
    accept();
}

void UserNoteDialog::OnClearNote()
{
    mp_ui->noteEdit->clear();
}
