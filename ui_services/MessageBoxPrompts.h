/*
 * Declares the Qt-backed implementation of the Prompts interface, which callers use through a
 * Prompts reference rather than by this type. It has no data members, so one instance can serve
 * all callers; Prompts::Obj falls back to such a shared instance while nothing else is installed.
 */
#pragma once

#include "Prompts.h"

// The prompts on the screen: QMessageBox, QDialog::exec and the standard
// file and font choosers.
class MessageBoxPrompts : public Prompts {
public:
    void Information(QWidget* ip_parent, const QString& i_title, const QString& i_text) override;
    QMessageBox::StandardButton Question(QWidget* ip_parent, const QString& i_title,
                                         const QString& i_text,
                                         QMessageBox::StandardButtons i_buttons,
                                         QMessageBox::StandardButton i_defaultButton) override;
    int Exec(QDialog& i_dialog) override;
    QString OpenFileName(QWidget* ip_parent, const QString& i_caption, const QString& i_folder,
                         const QString& i_filter) override;
    QString SaveFileName(QWidget* ip_parent, const QString& i_caption, const QString& i_proposed,
                         const QString& i_filter) override;
    QFont Font(const QFont& i_initial, QWidget* ip_parent) override;
    QString ExistingDirectory(QWidget* ip_parent, const QString& i_caption) override;
    QColor Color(QWidget* ip_parent, const QColor& i_initial) override;
};
