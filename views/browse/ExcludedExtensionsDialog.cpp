/*
 * Shows the stored "excluded_download_extension" items as a sorted list and lets the user add and
 * remove them. The store holds the data, and the list mirrors it. Additions go to the store, and
 * rows are made only in OnExtensionAdded, which serves both the first fill and the type's
 * item-added event. Removal has no such event connected here, so it updates store and list
 * together.
 */
#include "ExcludedExtensionsDialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

ExcludedExtensionsDialog* excludedExtensionsDialog = nullptr;

ExcludedExtensionsDialog::ExcludedExtensionsDialog(QWidget* ip_parent) : QDialog(ip_parent)
{
    excludedExtensionsDialog = this;
    // Must come before the handler and the loop below, since both lead to OnExtensionAdded, which
    // uses the list widget.
    BuildForm();
    setAttribute(Qt::WA_DeleteOnClose);
    Type* extensions = d.GetType("excluded_download_extension");
    extensions->m_itemAddedEvent.AddHandler(
        new EventHandler<ExcludedExtensionsDialog, Item>(this, &ExcludedExtensionsDialog::OnExtensionAdded));
    for (const Item& extension : extensions->GetItems())
        OnExtensionAdded(extension);
    connect(mp_extensionListWidget, &QListWidget::customContextMenuRequested, this,
            &ExcludedExtensionsDialog::OnExtensionListContextMenuRequested);
}

ExcludedExtensionsDialog::~ExcludedExtensionsDialog()
{
    // Clears the global only if it still points here, so a dialog created later keeps its own
    // entry.
    if (excludedExtensionsDialog == this)
        excludedExtensionsDialog = nullptr;
}

void ExcludedExtensionsDialog::BuildForm()
{
    setObjectName("ExcludedExtensionsDialog");
    resize(259, 271);
    setWindowTitle("Excluded Download Extensions");
    auto* layout = new QVBoxLayout(this);
    mp_extensionListWidget = new QListWidget(this);
    mp_extensionListWidget->setObjectName("extensionListWidget");
    // With sorting on, addItem puts each row in its sorted place, whatever order the items arrive
    // in.
    mp_extensionListWidget->setSortingEnabled(true);
    mp_extensionListWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(mp_extensionListWidget);
    mp_newExtensionEdit = new QLineEdit(this);
    mp_newExtensionEdit->setObjectName("newExtensionEdit");
    layout->addWidget(mp_newExtensionEdit);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    auto* button = new QPushButton("New Excluded Extension", this);
    button->setObjectName("newExtensionButton");
    buttonRow->addWidget(button);
    layout->addLayout(buttonRow);
    connect(button, &QPushButton::clicked, this, &ExcludedExtensionsDialog::OnNewExtensionButtonClicked);
}

void ExcludedExtensionsDialog::OnExtensionAdded(Item i_extension)
{
    mp_extensionListWidget->addItem(i_extension.AsString());
}

void ExcludedExtensionsDialog::OnNewExtensionButtonClicked()
{
    const QString extension = mp_newExtensionEdit->text().trimmed();
    mp_newExtensionEdit->clear();
    // Input of blanks only is cleared from the field but stores nothing; " mp3 " is stored as
    // "mp3".
    if (!extension.isEmpty())
        d.GetType("excluded_download_extension")->GetItem(Value(extension));
}

void ExcludedExtensionsDialog::OnExtensionListContextMenuRequested(QPoint i_point)
{
    // A click below the last row hits no item and opens no menu.
    if (!mp_extensionListWidget->itemAt(i_point))
        return;
    QMenu menu;
    menu.addAction("Remove", this, &ExcludedExtensionsDialog::OnRemoveExcludedExtension);
    menu.exec(mp_extensionListWidget->viewport()->mapToGlobal(i_point));
}

void ExcludedExtensionsDialog::OnRemoveExcludedExtension()
{
    Type* extensions = d.GetType("excluded_download_extension");
    // selectedItems() returns a separate list, so deleting rows doesn't disturb the loop.
    for (QListWidgetItem* row : mp_extensionListWidget->selectedItems()) {
        extensions->HasItem(Value(row->text())).Remove();
        // Deleting the item also takes it out of the widget; its text, the key for the lookup,
        // must be read first.
        delete row;
    }
}
