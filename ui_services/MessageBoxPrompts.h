#pragma once

#include "Prompts.h"

// The prompts on the screen: QMessageBox and QDialog::exec.
class MessageBoxPrompts : public Prompts {
public:
    void Information(QWidget* ip_parent, const QString& i_title, const QString& i_text) override;
    QMessageBox::StandardButton Question(QWidget* ip_parent, const QString& i_title,
                                         const QString& i_text,
                                         QMessageBox::StandardButtons i_buttons,
                                         QMessageBox::StandardButton i_defaultButton) override;
    int Exec(QDialog& i_dialog) override;
};
