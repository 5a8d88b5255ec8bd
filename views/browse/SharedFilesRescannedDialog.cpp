/*
 * Shows a growing plain-text report above an OK button, with its widgets built by hand in the
 * constructor.
 */
#include "SharedFilesRescannedDialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

SharedFilesRescannedDialog::SharedFilesRescannedDialog(QWidget* ip_parent) : QDialog(ip_parent)
{
    setObjectName("SharedFilesRescannedDialog");
    resize(337, 88);
    setWindowTitle("Dialog");
    // OK and Escape end in QDialog::done(), which honours this attribute just as close() does, so
    // a pointer kept by a caller dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    mp_plainTextEdit = new QPlainTextEdit(this);
    mp_plainTextEdit->setObjectName("plainTextEdit");
    layout->addWidget(mp_plainTextEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName("buttonBox");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SharedFilesRescannedDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SharedFilesRescannedDialog::reject);
}

void SharedFilesRescannedDialog::Append(const QString& i_line)
{
    // Adds a new paragraph and takes the text literally, so markup in a line shows as typed.
    mp_plainTextEdit->appendPlainText(i_line);
}
