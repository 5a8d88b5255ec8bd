#include "NewVersionDialog.h"

#include "BuildVersion.h"
#include "store/Settings.h"
#include "ui_NewVersionDialog.h"
#include "ui_services/DesktopServices.h"
#include "ui_services/Prompts.h"

#include <QApplication>
#include <QUrl>

NewVersionDialog::NewVersionDialog(qint64 i_version, const QString& i_link, const QStringList& i_description,
                                   QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(new Ui_NewVersionDialog), m_version(i_version), m_downloadLink(i_link)
{
    mp_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("LarkspurQt Update");
    mp_ui->currentVersionEdit->setText(BuildDateText(g_currentVersion));
    mp_ui->newVersionEdit->setText(BuildDateText(m_version));
    ShowDescription(i_description);
}

NewVersionDialog::~NewVersionDialog()
{
    delete mp_ui;
}

// The description comes from the web site: shown as plain text, one
// paragraph per line, with the view at its first line.
void NewVersionDialog::ShowDescription(const QStringList& i_description)
{
    mp_ui->descriptionEdit->setPlainText(i_description.join('\n'));
    mp_ui->descriptionEdit->moveCursor(QTextCursor::Start);
    mp_ui->descriptionEdit->ensureCursorVisible();
}

// Hands the link to the web browser and quits through the normal shutdown,
// so the state is saved. When the browser could not be started the program
// stays, so the user is not left with neither.
void NewVersionDialog::OnDownloadButtonClicked()
{
    if (!OpenWebLink(QUrl(m_downloadLink))) {
        Prompts::Obj().Information(this, windowTitle(), tr("The download page could not be opened."));
        return;
    }
    QApplication::quit();
}

// Stores the build received, whatever the user typed into its field.
void NewVersionDialog::OnSkipButtonClicked()
{
    Settings::Set("skip_version", QString::number(m_version));
    close();
}
