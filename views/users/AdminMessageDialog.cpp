#include "AdminMessageDialog.h"

#include "ui_AdminMessageDialog.h"

#include <QDateTime>
#include <QLocale>

AdminMessageDialog::AdminMessageDialog(const QString& i_text, QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(std::make_unique<Ui_AdminMessageDialog>())
{
    mp_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The text comes from the server: shown as typed, never as markup.
    mp_ui->textEdit->setPlainText(i_text);
    mp_ui->timeEdit->setText(QLocale::c().toString(QDateTime::currentDateTime(), "MMM d h:mm:ss ap"));
}

AdminMessageDialog::~AdminMessageDialog() = default;
