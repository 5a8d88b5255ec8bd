/*
 * Puts modal boxes and choosers on the screen through Qt and hands the user's answer back to the
 * caller. Information and Question share RunBox, which builds the message box, runs it and turns
 * the outcome into a standard button; the other methods pass straight to QDialog::exec or to Qt's
 * static choosers. Nothing is kept between calls, and a call returns when the user has answered.
 */
#include "MessageBoxPrompts.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>

namespace {

// Boxes often carry text from the server or another user: it is always shown
// as plain text, so that markup in it is never rendered.
QMessageBox::StandardButton RunBox(QMessageBox::Icon i_icon, QWidget* ip_parent, const QString& i_title,
                                   const QString& i_text, QMessageBox::StandardButtons i_buttons,
                                   QMessageBox::StandardButton i_defaultButton)
{
    QMessageBox box(i_icon, i_title, i_text, i_buttons, ip_parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(i_defaultButton);
    // A result of -1 means the box closed without a button being chosen. There is then no clicked
    // button to map, so the answer is Cancel, even when i_buttons did not offer it.
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

} // namespace

void MessageBoxPrompts::Information(QWidget* ip_parent, const QString& i_title,
                                    const QString& i_text)
{
    RunBox(QMessageBox::Information, ip_parent, i_title, i_text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton MessageBoxPrompts::Question(QWidget* ip_parent, const QString& i_title,
                                                        const QString& i_text,
                                                        QMessageBox::StandardButtons i_buttons,
                                                        QMessageBox::StandardButton i_defaultButton)
{
    return RunBox(QMessageBox::Question, ip_parent, i_title, i_text, i_buttons, i_defaultButton);
}

int MessageBoxPrompts::Exec(QDialog& i_dialog)
{
    return i_dialog.exec();
}

QString MessageBoxPrompts::OpenFileName(QWidget* ip_parent, const QString& i_caption, const QString& i_folder,
                                        const QString& i_filter)
{
    return QFileDialog::getOpenFileName(ip_parent, i_caption, i_folder, i_filter);
}

QString MessageBoxPrompts::SaveFileName(QWidget* ip_parent, const QString& i_caption, const QString& i_proposed,
                                        const QString& i_filter)
{
    return QFileDialog::getSaveFileName(ip_parent, i_caption, i_proposed, i_filter);
}

QFont MessageBoxPrompts::Font(const QFont& i_initial, QWidget* ip_parent)
{
    // The null argument is Qt's "ok" flag. It is not needed because cancelling yields i_initial,
    // so a caller cannot tell a cancel from choosing the same font again.
    return QFontDialog::getFont(nullptr, i_initial, ip_parent);
}

QString MessageBoxPrompts::ExistingDirectory(QWidget* ip_parent, const QString& i_caption)
{
    return QFileDialog::getExistingDirectory(ip_parent, i_caption, QString(), QFileDialog::ShowDirsOnly);
}

QColor MessageBoxPrompts::Color(QWidget* ip_parent, const QColor& i_initial)
{
    return QColorDialog::getColor(i_initial, ip_parent);
}
