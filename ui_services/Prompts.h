#pragma once

#include <QColor>
#include <QFont>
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
    // The file chooser for an existing file (QFileDialog::getOpenFileName);
    // returns the chosen path, or the empty text when cancelled.
    virtual QString OpenFileName(QWidget* ip_parent, const QString& i_caption, const QString& i_folder,
                                 const QString& i_filter) = 0;
    // The file chooser for a file to write (QFileDialog::getSaveFileName),
    // proposing i_proposed; returns the chosen path as chosen (no ending
    // added), or the empty text when cancelled.
    virtual QString SaveFileName(QWidget* ip_parent, const QString& i_caption, const QString& i_proposed,
                                 const QString& i_filter) = 0;
    // The font chooser (QFontDialog::getFont) starting at i_initial; returns
    // the chosen font, or i_initial when cancelled.
    virtual QFont Font(const QFont& i_initial, QWidget* ip_parent) = 0;
    // Asks for an existing folder, folders only, from no start folder;
    // returns the path as chosen, or an empty text when cancelled.
    virtual QString ExistingDirectory(QWidget* ip_parent, const QString& i_caption) = 0;
    // The standard colour picker starting at i_initial; an invalid colour
    // when cancelled.
    virtual QColor Color(QWidget* ip_parent, const QColor& i_initial) = 0;

    // The prompts in use: message boxes on the screen unless another
    // implementation was installed.
    static Prompts& Obj();
    // Installs ip_prompts (not owned); null restores the message boxes.
    // Returns the prompts installed before, or null for the message boxes.
    static Prompts* Install(Prompts* ip_prompts);
};
