#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class Ui_AdminMessageDialog;

// One message of the server's administrators, with the local time at which it
// arrived. Deletes itself when closed, so it must be made with new.
class AdminMessageDialog : public QDialog {
    Q_OBJECT

public:
    AdminMessageDialog(const QString& i_text, QWidget* ip_parent);
    ~AdminMessageDialog() override;

private:
    std::unique_ptr<Ui_AdminMessageDialog> mp_ui;
};
