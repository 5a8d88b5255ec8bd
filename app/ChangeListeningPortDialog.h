#pragma once

#include <QDialog>

class Ui_ChangeListeningPortDialog;

// Lets the user choose a new listening port. The choice is kept as the
// pending setting "new_listening_port", which the peer messenger takes over
// at the next start; the running client keeps its ports until then.
class ChangeListeningPortDialog : public QDialog {
    Q_OBJECT

public:
    explicit ChangeListeningPortDialog(QWidget* ip_parent = nullptr);
    ~ChangeListeningPortDialog() override;
    ChangeListeningPortDialog(const ChangeListeningPortDialog&) = delete;
    ChangeListeningPortDialog& operator=(const ChangeListeningPortDialog&) = delete;

public slots:
    void OnChangeClicked();
    void OnCancelClicked();

private:
    Ui_ChangeListeningPortDialog* mp_ui;
};
