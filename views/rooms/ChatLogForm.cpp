#include "ChatLogForm.h"

#include "ChatLine.h"

#include "ui_ChatLogForm.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/DesktopServices.h"
#include "ui_services/Prompts.h"
#include "ui_services/SettingValue.h"
#include "ui_services/TabFocus.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QUrl>

namespace {

// The longest piece of a line shown as one paragraph, in bytes.
const int kPieceBytes = 65535;

bool IsContinuationByte(char i_byte)
{
    return (static_cast<unsigned char>(i_byte) & 0xC0) == 0x80;
}

// A piece of a line as shown: the text before its first NUL, trimmed.
QString PieceText(const QByteArray& i_bytes)
{
    const int nul = i_bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? i_bytes : i_bytes.left(nul)).trimmed();
}

// Appends the line to o_text as paragraphs: the whole line when it is at most
// the piece size, else pieces of at most that many bytes, each ending on a
// character boundary so that no character is split between two.
void AppendPieces(const QByteArray& i_line, QString& o_text, bool& io_first)
{
    int start = 0;
    do {
        int end = std::min(start + kPieceBytes, int(i_line.size()));
        while (end < i_line.size() && end > start + 1 && IsContinuationByte(i_line.at(end)))
            --end;
        if (!io_first)
            o_text += QLatin1Char('\n');
        io_first = false;
        o_text += PieceText(i_line.mid(start, end - start));
        start = end;
    } while (start < i_line.size());
}

QTextDocument::FindFlags Direction(bool i_backward)
{
    return i_backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
}

const char* SettingOf(ChatLog::Kind i_kind)
{
    return i_kind == ChatLog::Kind::Room ? "log_room_chat" : "log_private_chat";
}

} // namespace

ChatLogForm::ChatLogForm(const QString& i_path, QWidget* ip_parent)
    : QWidget(ip_parent), mp_ui(std::make_unique<Ui_ChatLogForm>())
{
    mp_ui->setupUi(this);
    mp_ui->searchBackButton->setIcon(QIcon(":/icons/back_icon"));
    mp_ui->searchForwardButton->setIcon(QIcon(":/icons/forward_icon"));
    mp_ui->searchBackButton->setEnabled(false);
    mp_ui->searchForwardButton->setEnabled(false);
    connect(mp_ui->searchEdit, &QLineEdit::textChanged, this, &ChatLogForm::OnSearchTextChanged);
    connect(mp_ui->searchBackButton, &QPushButton::clicked, this, &ChatLogForm::OnSearchBack);
    connect(mp_ui->searchForwardButton, &QPushButton::clicked, this, &ChatLogForm::OnSearchForward);
    RegisterWidgetForTabFocus(mp_ui->searchEdit, 1);
    if (!Load(i_path))
        return;
    m_path = i_path;
    if (actionBar) {
        actionBar->RegisterWidget(this, "chat_log");
        connect(actionBar, &ActionSetToolBar::ActionTriggered, this, &ChatLogForm::OnActionTriggered);
    }
}

// The writers stop passing lines here.
ChatLogForm::~ChatLogForm()
{
    if (Type* bindings = d.HasType("chat_log_form"))
        bindings->HasItem(Value(this)).Remove();
}

// The whole file goes into the view in one step.
bool ChatLogForm::Load(const QString& i_path)
{
    QFile file(i_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text;
    bool first = true;
    while (!file.atEnd())
        AppendPieces(file.readLine(), text, first);
    mp_ui->logEdit->setUpdatesEnabled(false);
    mp_ui->logEdit->setPlainText(text);
    mp_ui->logEdit->setUpdatesEnabled(true);
    return true;
}

void ChatLogForm::AddLine(const QString& i_line)
{
    mp_ui->logEdit->appendPlainText(i_line.trimmed());
}

ChatLogForm* ChatLogForm::BoundTo(const Item& i_owner)
{
    const Item bound = i_owner["chat_log_form"];
    return bound.IsNotNull() ? bound.AsPtr<ChatLogForm>() : nullptr;
}

void ChatLogForm::Bind(ChatLogForm* ip_viewer, const Item& i_owner)
{
    i_owner.Connect(d.GetType("chat_log_form")->GetItem(Value(ip_viewer)));
}

void ChatLogForm::LogLine(ChatLog::Kind i_kind, const QString& i_name, const Item& i_owner, const QString& i_line)
{
    if (!SettingIsYes(SettingOf(i_kind)))
        return;
    ChatLog::Append(i_kind, i_name, i_line);
    if (ChatLogForm* viewer = BoundTo(i_owner))
        viewer->AddLine(i_line);
}

bool ChatLogForm::FindFrom(QTextCursor& io_cursor, bool i_backward) const
{
    const QTextCursor found =
        mp_ui->logEdit->document()->find(mp_ui->searchEdit->text(), io_cursor, Direction(i_backward));
    if (found.isNull())
        return false;
    io_cursor = found;
    return true;
}

void ChatLogForm::OnSearchTextChanged(QString i_text)
{
    QPlainTextEdit* view = mp_ui->logEdit;
    view->setUpdatesEnabled(false);
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::Start);
    view->setTextCursor(cursor);
    m_markedMatch = -1;
    mp_ui->searchBackButton->setEnabled(false);
    mp_ui->searchForwardButton->setEnabled(false);
    if (!i_text.isEmpty() && FindFrom(cursor, false)) {
        view->setTextCursor(cursor);
        MarkFind();
    } else {
        view->setExtraSelections({});
    }
    view->setUpdatesEnabled(true);
}

void ChatLogForm::OnSearchForward()
{
    Step(false);
}

void ChatLogForm::OnSearchBack()
{
    Step(true);
}

// Forward starts one character past the view's cursor, which a search leaves
// at the current match's start; back searches before the cursor. A step that
// finds nothing clears the highlight and both buttons.
void ChatLogForm::Step(bool i_backward)
{
    QPlainTextEdit* view = mp_ui->logEdit;
    if (mp_ui->searchEdit->text().isEmpty())
        return;
    view->setUpdatesEnabled(false);
    QTextCursor cursor = view->textCursor();
    cursor.clearSelection();
    if (!i_backward)
        cursor.movePosition(QTextCursor::NextCharacter);
    if (FindFrom(cursor, i_backward)) {
        view->setTextCursor(cursor);
        MarkFind();
    } else {
        ClearFind();
    }
    view->setUpdatesEnabled(true);
}

void ChatLogForm::ClearFind()
{
    m_markedMatch = -1;
    mp_ui->logEdit->setExtraSelections({});
    mp_ui->searchBackButton->setEnabled(false);
    mp_ui->searchForwardButton->setEnabled(false);
}

// The current match in the highlight's colours (the input colours swapped),
// the buttons, and the view scrolled so that the match is at its top.
void ChatLogForm::MarkFind()
{
    QPlainTextEdit* view = mp_ui->logEdit;
    QTextCursor cursor = view->textCursor();
    QTextEdit::ExtraSelection highlight;
    highlight.cursor = cursor;
    highlight.format.setForeground(QBrush(QColor(ChatLine::ColorSetting("input_background"))));
    highlight.format.setBackground(QBrush(QColor(ChatLine::ColorSetting("input_text"))));
    view->setExtraSelections({highlight});
    MarkSearchButtons();
    const int start = cursor.selectionStart();
    cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
    cursor.setPosition(start);
    view->setTextCursor(cursor);
}

// Forward: a match that starts after the current one's start, as a forward
// step finds it, so that overlapping and adjacent matches are reached. Back:
// a match that starts before the current one. The match marked before this
// one in the same search answers one of the two without a search through
// the log (in a large log each costs a walk over all of it): the log only
// grows at its end while it is shown, so that match is still there.
void ChatLogForm::MarkSearchButtons()
{
    const int start = mp_ui->logEdit->textCursor().selectionStart();
    const int previous = m_markedMatch;
    m_markedMatch = start;
    mp_ui->searchForwardButton->setEnabled(previous > start || HasMatchFrom(start + 1, false));
    mp_ui->searchBackButton->setEnabled((previous >= 0 && previous < start) || HasMatchFrom(start, true));
}

bool ChatLogForm::HasMatchFrom(int i_position, bool i_backward) const
{
    QTextCursor cursor(mp_ui->logEdit->document());
    cursor.setPosition(i_position);
    return FindFrom(cursor, i_backward);
}

void ChatLogForm::OnActionTriggered(QWidget* ip_widget, QString i_action)
{
    if (ip_widget != this)
        return;
    if (i_action == QLatin1String("clear_chat_log")) {
        const QMessageBox::StandardButton answer = Prompts::Obj().Question(
            nullptr, "Clear log?", "Are you sure you want to erase the contents of this log?",
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        QFile::remove(m_path);
        ClearFind();
        mp_ui->logEdit->clear();
    } else if (i_action == QLatin1String("open_log_folder")) {
        DesktopServices::Obj().OpenUrl(QUrl::fromLocalFile(QFileInfo(m_path).absolutePath()));
    }
}
