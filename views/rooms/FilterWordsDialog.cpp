/*
 * Edits the stored filter words and collects the lines they held back. The buttons change the
 * store, and the list follows through the store's added and removed events, so a word changed
 * elsewhere shows up too. RoomForm reaches the box of held-back lines through Obj().
 */
#include "FilterWordsDialog.h"

#include "ChatLine.h"

#include "store/GeneralFunctions.h"
#include "ui_FilterWordsDialog.h"

FilterWordsDialog* FilterWordsDialog::obj = nullptr;

FilterWordsDialog::FilterWordsDialog(QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(std::make_unique<Ui_FilterWordsDialog>())
{
    obj = this;
    mp_ui->setupUi(this);
    mp_ui->filteredMessages->setOpenExternalLinks(false);
    mp_ui->filteredMessages->setUndoRedoEnabled(false);
    Type* words = d.GetType("filter_word");
    // The words already stored go through the same handler as later ones, which keeps the list
    // sorted.
    for (const Item& word : words->GetItems())
        OnFilterWordAdded(word);
    words->m_itemAddedEvent.AddHandler(
        new EventHandler<FilterWordsDialog, Item>(this, &FilterWordsDialog::OnFilterWordAdded));
    words->m_itemRemovedEvent.AddHandler(
        new EventHandler<FilterWordsDialog, Item>(this, &FilterWordsDialog::OnFilterWordRemoved));
    connect(mp_ui->addButton, &QPushButton::clicked, this, &FilterWordsDialog::OnAddClicked);
    connect(mp_ui->removeButton, &QPushButton::clicked, this, &FilterWordsDialog::OnRemoveClicked);
}

FilterWordsDialog::~FilterWordsDialog()
{
    if (obj == this)
        obj = nullptr;
}

FilterWordsDialog* FilterWordsDialog::Obj()
{
    return obj;
}

void FilterWordsDialog::AddFilteredMessage(const QString& i_lineHtml)
{
    // Links are converted here, so callers must pass the line unconverted.
    ChatLine::AppendWithinCap(mp_ui->filteredMessages, ConvertLinks(i_lineHtml));
}

void FilterWordsDialog::OnAddClicked()
{
    // Lower case is required: RoomForm lowers the message and then looks for the word as stored,
    // so "Spam" would match nothing.
    const QString word = mp_ui->wordEdit->text().trimmed().toLower();
    if (word.isEmpty())
        return;
    d.GetType("filter_word")->GetItem(Value(word));
    mp_ui->wordEdit->clear();
}

void FilterWordsDialog::OnRemoveClicked()
{
    QStringList selected;
    // The texts are copied first, because each removal makes OnFilterWordRemoved delete a row, and
    // the row pointers would dangle.
    for (const QListWidgetItem* row : mp_ui->wordList->selectedItems())
        selected << row->text();
    Type* words = d.GetType("filter_word");
    for (const QString& word : selected)
        words->HasItem(Value(word)).Remove();
}

void FilterWordsDialog::OnFilterWordAdded(Item i_word)
{
    mp_ui->wordList->addItem(i_word.AsString());
    mp_ui->wordList->sortItems(Qt::AscendingOrder);
}

void FilterWordsDialog::OnFilterWordRemoved(Item i_word)
{
    const QList<QListWidgetItem*> rows = mp_ui->wordList->findItems(i_word.AsString(), Qt::MatchExactly);
    if (!rows.isEmpty())
        delete rows.first();
}
