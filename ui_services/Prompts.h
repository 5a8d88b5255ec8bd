#pragma once

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

// Every modal message box, question and modal dialog run goes through this
// interface, so that tests can answer them without a person at the screen.
class Prompts {
public:
    virtual ~Prompts() = default;

    // An information box with one OK button.
    virtual void Information(QWidget* ip_parent, const QString& i_title, const QString& i_text) = 0;
    // A question box; returns the button chosen.
    virtual QMessageBox::StandardButton Question(QWidget* ip_parent, const QString& i_title,
                                                 const QString& i_text,
                                                 QMessageBox::StandardButtons i_buttons,
                                                 QMessageBox::StandardButton i_defaultButton) = 0;
    // Runs a dialog modally (QDialog::exec); returns its result.
    virtual int Exec(QDialog& i_dialog) = 0;

    // The prompts in use: message boxes on the screen unless another
    // implementation was installed.
    static Prompts& Obj();
    // Installs ip_prompts (not owned); null restores the message boxes.
    // Returns the prompts installed before, or null for the message boxes.
    static Prompts* Install(Prompts* ip_prompts);
};
