/*
 * Shows one modeless help window for the words and tokens of the file filter. The constructor sets
 * the global pointer and the destructor clears it, so ShowFor can tell whether a window exists and
 * make one only when there is none. Closing the window deletes it, and a later request builds it
 * anew. Small helpers assemble the text as a single HTML string.
 */
#include "FilterHelpDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// Does not own the window, which deletes itself; null while there is none.
FilterHelpDialog* filterHelpDialog = nullptr;

namespace {

constexpr int kBaseFontPoints = 13;

// The size given here takes precedence over the browser's own font. With no margins paragraphs sit
// directly below each other, so blank lines have to be added with Empty.
QString Paragraph(const QString& i_html)
{
    return "<p style=\"font-size:12pt; margin:0\">" + i_html + "</p>";
}

// The non-breaking space gives the paragraph a character, and so the height of a line.
QString Empty()
{
    return Paragraph("&nbsp;");
}

QString B(const QString& i_text)
{
    return "<b>" + i_text + "</b>";
}

QString I(const QString& i_text)
{
    return "<i>" + i_text + "</i>";
}

// Fixed text, not derived from the filter: a token or shorthand that changes there has to be
// changed here by hand. The last two examples must stay equivalent, as the text says they are.
QString HelpText()
{
    const QString number = I("number");
    return Paragraph("Enter words into the filter box to only show combinations of folders and files that contain "
                     "those words. For example entering:") +
           Empty() + Paragraph("lackluster container") + Empty() +
           Paragraph("into the filter box will only show files that either contain both those words (considering the "
                     "folder they are in as well.)") +
           Empty() + Paragraph("Prefix a word with a dash to make sure files shown " + B("don't") + " contain the word:") +
           Empty() + Paragraph("lackluster container -bothersome") + Empty() +
           Paragraph("Will show the same files as the first example, except for files that have \"bothersome\" in "
                     "their name or in their folder name.") +
           Empty() + Paragraph("In addition, these special tokens will filter files based on certain attributes:") +
           Empty() +
           Paragraph(B("minbitrate") + ":" + number + " (show audio files with a minimum bitrate of " + number + ".)") +
           Paragraph(B("minfilesize") + ":" + number + " (show files with a minimum filesize of " + number + " MB)") +
           Paragraph(B("minfilesinfolder") + ":" + number + " (show folders with at least " + number +
                     " files in them)") +
           Paragraph(B("isvbr") + " (show variable bitrate audio files)") +
           Paragraph(B("iscbr") + " (show constant bitrate audio files)") + Empty() +
           Paragraph("(Acceptable shorthands: " + B("mbr") + " instead of " + B("minbitrate") + ", " + B("mfs") +
                     B(I(" ")) + "instead of " + B("minfilesize") + I(", ") + B("mfif") + " instead of " +
                     B("minfilesinfolder") + ")") +
           Empty() + Paragraph("For example typing this into the filter box:") + Empty() +
           Paragraph("lackluster container iscbr minbitrate:320 minfilesize:10 minfilesinfolder:8") + Empty() +
           Paragraph("Will show all files with 'lackluster' and 'container' in their name or folder name, that are "
                     "constant bitrate encoded, of a minimum bitrate of 320, a minimum file size of 10 megabytes and "
                     "that are in folders with at least 8 visible (non-filtered) files in them.") +
           Empty() + Paragraph("Using shorthands, this example is identical to the one above:") + Empty() +
           Paragraph("lackluster container iscbr mbr:320 mfs:10 mfif:8");
}

} // namespace

FilterHelpDialog::FilterHelpDialog(QWidget* ip_parent) : QDialog(ip_parent)
{
    filterHelpDialog = this;
    // Applies to the Ok button as well, since accepting a dialog with this attribute deletes it.
    // The dialog must therefore be created with new, never on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle("Filter Help");
    resize(502, 416);
    auto* text = new QTextBrowser(this);
    QFont font = text->font();
    font.setPointSize(kBaseFontPoints);
    text->setFont(font);
    text->setFocusPolicy(Qt::NoFocus);
    text->setFrameShape(QFrame::Box);
    text->setFrameShadow(QFrame::Plain);
    text->setOpenLinks(false);
    // The text can be selected for copying, but links are neither clickable nor followed.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setHtml(HelpText());
    auto* ok = new QPushButton("Ok", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    // Equal stretches on both sides keep the button centred.
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
}

FilterHelpDialog::~FilterHelpDialog()
{
    // The check matters if a second dialog is ever constructed directly: the older one, when it
    // goes, must not clear the pointer to the newer.
    if (filterHelpDialog == this)
        filterHelpDialog = nullptr;
}

// The view only becomes the parent of a newly made window; an existing one keeps its first parent.
// If that parent is destroyed, the window goes with it and its destructor resets the pointer.
void FilterHelpDialog::ShowFor(QWidget* ip_view)
{
    if (!filterHelpDialog)
        new FilterHelpDialog(ip_view);
    filterHelpDialog->show();
}
