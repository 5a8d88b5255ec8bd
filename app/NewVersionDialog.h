#pragma once

#include <QDialog>
#include <QStringList>

class Ui_NewVersionDialog;

// Offers a newer build: shows the running and the offered build, the
// description of the new one, and lets the user download it or skip it for
// good. Shown without blocking; deletes itself when closed.
class NewVersionDialog : public QDialog {
    Q_OBJECT

public:
    NewVersionDialog(qint64 i_version, const QString& i_link, const QStringList& i_description,
                     QWidget* ip_parent = nullptr);
    ~NewVersionDialog() override;
    NewVersionDialog(const NewVersionDialog&) = delete;
    NewVersionDialog& operator=(const NewVersionDialog&) = delete;

public slots:
    void OnDownloadButtonClicked();
    void OnSkipButtonClicked();

private:
    void ShowDescription(const QStringList& i_description);

    Ui_NewVersionDialog* mp_ui;
    qint64 m_version;
    QString m_downloadLink;
};
