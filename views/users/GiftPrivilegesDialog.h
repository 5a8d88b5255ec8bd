#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class Ui_GiftPrivilegesDialog;

// Asks how many days of the own privileges to give to one user and sends
// the gift to the server. Deletes itself when closed or once the gift has
// gone out, so it must be made with new; several may be open at once.
class GiftPrivilegesDialog : public QDialog {
    Q_OBJECT

public:
    GiftPrivilegesDialog(const QString& i_user, QWidget* ip_parent);
    ~GiftPrivilegesDialog() override;

public slots:
    void OnGiftClicked();

private:
    std::unique_ptr<Ui_GiftPrivilegesDialog> mp_ui;
    QString m_user;
};
