/*
 * Takes the place of the installed Prompts object so that code which asks the user can run
 * unattended. Each call first appends a Record, then takes the front of the answer list for its
 * kind, or falls back when that list is empty. Since recording comes first, prompts raised from
 * the information callback or the dialog script appear after the one that led to them.
 */
#include "FakePrompts.h"

#include <QDialog>
#include <QMessageBox>

FakePrompts::FakePrompts() : mp_previous(Install(this)) {}

// Puts back whatever was installed at construction, so nested instances must be destroyed in
// reverse order of creation.
FakePrompts::~FakePrompts()
{
    Install(mp_previous);
}

void FakePrompts::Information(QWidget*, const QString& i_title, const QString& i_text)
{
    m_records.append({Kind::Information, i_title, i_text, QMessageBox::Ok, QMessageBox::Ok});
    if (m_whileInformationOpen)
        m_whileInformationOpen();
}

QMessageBox::StandardButton FakePrompts::Question(QWidget*, const QString& i_title,
                                                  const QString& i_text,
                                                  QMessageBox::StandardButtons i_buttons,
                                                  QMessageBox::StandardButton i_defaultButton)
{
    m_records.append({Kind::Question, i_title, i_text, i_buttons, i_defaultButton});
    // The scripted answer is not checked against i_buttons.
    return m_answers.isEmpty() ? i_defaultButton : m_answers.takeFirst();
}

int FakePrompts::Exec(QDialog& i_dialog)
{
    // The cast gives null for any other kind of dialog, whose record then has an empty text.
    const auto* box = qobject_cast<const QMessageBox*>(&i_dialog);
    m_records.append({Kind::Dialog, i_dialog.windowTitle(), box ? box->text() : QString(),
                      QMessageBox::NoButton, QMessageBox::NoButton});
    return m_dialogScript ? m_dialogScript(i_dialog) : int(QDialog::Rejected);
}

QString FakePrompts::OpenFileName(QWidget*, const QString& i_caption, const QString&, const QString& i_filter)
{
    m_records.append({Kind::OpenFile, i_caption, i_filter, QMessageBox::NoButton, QMessageBox::NoButton});
    return m_fileAnswers.isEmpty() ? QString() : m_fileAnswers.takeFirst();
}

QString FakePrompts::SaveFileName(QWidget*, const QString& i_caption, const QString& i_proposed, const QString&)
{
    m_records.append({Kind::SaveFile, i_caption, i_proposed, QMessageBox::NoButton, QMessageBox::NoButton});
    return m_saveFileAnswers.isEmpty() ? QString() : m_saveFileAnswers.takeFirst();
}

QFont FakePrompts::Font(const QFont& i_initial, QWidget*)
{
    m_records.append({Kind::Font, QString(), i_initial.toString(), QMessageBox::NoButton, QMessageBox::NoButton});
    return m_fontAnswers.isEmpty() ? i_initial : m_fontAnswers.takeFirst();
}

QString FakePrompts::ExistingDirectory(QWidget*, const QString& i_caption)
{
    m_records.append({Kind::Directory, i_caption, QString(), QMessageBox::NoButton, QMessageBox::NoButton});
    return m_directories.isEmpty() ? QString() : m_directories.takeFirst();
}

QColor FakePrompts::Color(QWidget*, const QColor& i_initial)
{
    m_records.append({Kind::Color, QString(), i_initial.name(), QMessageBox::NoButton, QMessageBox::NoButton});
    // An invalid colour stands for cancel here, whereas Font returns the initial value.
    return m_colors.isEmpty() ? QColor() : m_colors.takeFirst();
}
