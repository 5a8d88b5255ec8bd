#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

// The report of a rescan of the shares, one line per Append. Deletes itself
// when closed, so it must be made with new.
class SharedFilesRescannedDialog : public QDialog {
    Q_OBJECT

public:
    explicit SharedFilesRescannedDialog(QWidget* ip_parent);

    void Append(const QString& i_line);

private:
    QPlainTextEdit* mp_plainTextEdit = nullptr;
};
