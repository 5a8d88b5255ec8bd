#include "FilterWordsDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

FilterWordsDialog* FilterWordsDialog::obj = nullptr;

FilterWordsDialog::FilterWordsDialog(QWidget* ip_parent) : QDialog(ip_parent)
{
    obj = this;
    BuildForm();
    Type* words = d.GetType("filter_word");
    for (const Item& word : words->GetItems())
        OnFilterWordAdded(word);
    words->m_itemAddedEvent.AddHandler(
        new EventHandler<FilterWordsDialog, Item>(this, &FilterWordsDialog::OnFilterWordAdded));
    words->m_itemRemovedEvent.AddHandler(
        new EventHandler<FilterWordsDialog, Item>(this, &FilterWordsDialog::OnFilterWordRemoved));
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

void FilterWordsDialog::BuildForm()
{
    setObjectName("FilterWordsDialog");
    resize(729, 373);
    setWindowTitle("Chat Filter Words");
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel("Filter Words", this);
    label->setObjectName("label");
    grid->addWidget(label, 0, 0);
    mp_wordList = new QListWidget(this);
    mp_wordList->setObjectName("wordList");
    mp_wordList->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->addWidget(mp_wordList, 1, 0, 2, 1);
    auto* remove = new QPushButton("Remove", this);
    remove->setObjectName("removeButton");
    grid->addWidget(remove, 1, 1);
    mp_wordEdit = new QLineEdit(this);
    mp_wordEdit->setObjectName("wordEdit");
    grid->addWidget(mp_wordEdit, 3, 0);
    auto* add = new QPushButton("Add", this);
    add->setObjectName("addButton");
    grid->addWidget(add, 3, 1);
    connect(add, &QPushButton::clicked, this, &FilterWordsDialog::OnAddClicked);
    connect(remove, &QPushButton::clicked, this, &FilterWordsDialog::OnRemoveClicked);
}

void FilterWordsDialog::OnAddClicked()
{
    const QString word = mp_wordEdit->text().trimmed().toLower();
    if (word.isEmpty())
        return;
    d.GetType("filter_word")->GetItem(Value(word));
    mp_wordEdit->clear();
}

void FilterWordsDialog::OnRemoveClicked()
{
    QStringList selected;
    for (const QListWidgetItem* row : mp_wordList->selectedItems())
        selected << row->text();
    Type* words = d.GetType("filter_word");
    for (const QString& word : selected)
        words->HasItem(Value(word)).Remove();
}

void FilterWordsDialog::OnFilterWordAdded(Item i_word)
{
    mp_wordList->addItem(i_word.AsString());
    mp_wordList->sortItems(Qt::AscendingOrder);
}

void FilterWordsDialog::OnFilterWordRemoved(Item i_word)
{
    const QList<QListWidgetItem*> rows = mp_wordList->findItems(i_word.AsString(), Qt::MatchExactly);
    if (!rows.isEmpty())
        delete rows.first();
}
