#pragma once

#include "ui_services/Prompts.h"

#include <QList>
#include <QStringList>
#include <functional>

// Answers prompts from a script instead of the screen and records each one.
// It installs itself for its lifetime.
class FakePrompts : public Prompts {
public:
    enum class Kind { Information, Question, Dialog, OpenFile, SaveFile, Font, Directory, Color };
    struct Record {
        Kind m_kind;
        QString m_title;
        QString m_text;
        QMessageBox::StandardButtons m_buttons;
        QMessageBox::StandardButton m_defaultButton;
    };

    FakePrompts();
    ~FakePrompts() override;
    FakePrompts(const FakePrompts&) = delete;
    FakePrompts& operator=(const FakePrompts&) = delete;

    void Information(QWidget* ip_parent, const QString& i_title, const QString& i_text) override;
    QMessageBox::StandardButton Question(QWidget* ip_parent, const QString& i_title,
                                         const QString& i_text,
                                         QMessageBox::StandardButtons i_buttons,
                                         QMessageBox::StandardButton i_defaultButton) override;
    // Records the dialog by its window title (and a message box's text) and
    // runs the dialog script; with no script the dialog counts as cancelled.
    int Exec(QDialog& i_dialog) override;
    // Recorded with the caption as title and the filter as text; answered
    // from m_fileAnswers, the empty text (cancel) once they run out.
    QString OpenFileName(QWidget* ip_parent, const QString& i_caption, const QString& i_folder,
                         const QString& i_filter) override;
    // Recorded with the caption as title and the proposed name as text;
    // answered from m_saveFileAnswers, the empty text (cancel) once they run out.
    QString SaveFileName(QWidget* ip_parent, const QString& i_caption, const QString& i_proposed,
                         const QString& i_filter) override;
    // Recorded with the starting font's text; answered from m_fontAnswers,
    // the starting font (cancel) once they run out.
    QFont Font(const QFont& i_initial, QWidget* ip_parent) override;
    // Records the folder question by its caption and answers with the next
    // of m_directories; once they run out, the question counts as cancelled.
    QString ExistingDirectory(QWidget* ip_parent, const QString& i_caption) override;
    // Records the colour question with the initial colour's name as its text
    // and answers with the next of m_colors; once they run out, it is cancelled.
    QColor Color(QWidget* ip_parent, const QColor& i_initial) override;

    // Answers for the next questions, in order; once they run out, a question
    // is answered with its default button.
    QList<QMessageBox::StandardButton> m_answers;
    // What a modal dialog does while it "runs"; returns the dialog's result.
    std::function<int(QDialog&)> m_dialogScript;
    QStringList m_fileAnswers;
    QStringList m_saveFileAnswers;
    QList<QFont> m_fontAnswers;
    // Answers for the next folder questions, in order.
    QStringList m_directories;
    // Answers for the next colour questions, in order.
    QList<QColor> m_colors;

    // What happens while an information box is open: a real box runs the
    // event loop, so timers fire and messages arrive meanwhile.
    std::function<void()> m_whileInformationOpen;

    QList<Record> m_records;

private:
    Prompts* mp_previous;
};
