// The folder download dialog: the known results of one folder of another
// user, the listing that user's client sends, and the downloads picked.
#include "DownloadFilesInFolderDialog.h"

#include "peers/PeerMessenger.h"
#include "store/Data.h"
#include "store/GeneralFunctions.h"
#include "store/ToQString.h"
#include "transfers/LocalNames.h"
#include "transfers/TransferQueueManager.h"
#include "ui_DownloadFilesInFolderDialog.h"
#include "ui_services/Prompts.h"
#include "ui_services/ShownNameDelegate.h"

#include <QHeaderView>

namespace {

constexpr int kCheckColumn = 0;
constexpr int kNameColumn = 1;
constexpr int kCheckColumnWidth = 60;
constexpr int kBoldWeight = 75;

const char* const kRequesting = "Requesting list of files in folder...";
const char* const kAllShown = "All files shown.";

// A listed name holding a separator would be a file of a subfolder.
bool IsOwnFileName(const std::string& i_name)
{
    return !i_name.empty() && i_name.find('\\') == std::string::npos;
}

} // namespace

DownloadFilesInFolderDialog::DownloadFilesInFolderDialog(const QString& i_user, const std::string& i_folder,
                                                         QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(new Ui_DownloadFilesInFolderDialog), m_user(i_user), m_folder(i_folder)
{
    mp_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    mp_ui->fileList->setColumnWidth(kCheckColumn, kCheckColumnWidth);
    mp_ui->fileList->header()->setSectionResizeMode(QHeaderView::Fixed);
    ShownNameDelegate::Install(mp_ui->fileList);
    connect(mp_ui->selectAllButton, &QPushButton::clicked, this, &DownloadFilesInFolderDialog::OnSelectAllClicked);
    connect(mp_ui->selectNoneButton, &QPushButton::clicked, this, &DownloadFilesInFolderDialog::OnSelectNoneClicked);
    connect(mp_ui->selectVisibleButton, &QPushButton::clicked, this,
            &DownloadFilesInFolderDialog::OnSelectVisibleClicked);
    connect(mp_ui->downloadSelectedButton, &QPushButton::clicked, this,
            &DownloadFilesInFolderDialog::OnDownloadClicked);
    connect(mp_ui->cancelButton, &QPushButton::clicked, this, &DownloadFilesInFolderDialog::OnCancelClicked);

    mp_ui->requestStatusEdit->setReadOnly(true);
    mp_ui->requestStatusEdit->setText(kRequesting);
    if (peerMessenger) {
        peerMessenger->GetSharedFilesInFolder(m_user, m_folder);
        connect(peerMessenger, &PeerMessenger::FilesInFolder, this,
                &DownloadFilesInFolderDialog::OnReceivedFilesInFolder);
    }
    ListKnownResults();
    const QString lastName = ToQString(GetFileName(m_folder));
    setWindowTitle(QString("%1 [%2]").arg(lastName, m_user));
    mp_ui->subfolderEdit->setText(lastName);
}

DownloadFilesInFolderDialog::~DownloadFilesInFolderDialog()
{
    delete mp_ui;
}

QString DownloadFilesInFolderDialog::Folder() const
{
    return ToQString(m_folder);
}

// The results of this folder that belong to one of the user's answers; a
// file found by several searches gives one row per result.
void DownloadFilesInFolderDialog::ListKnownResults()
{
    const Item folder = d.GetType("search_result_file_folder")->HasItem(Value(m_folder));
    const Item user = d.GetType("user")->HasItem(Value(m_user));
    if (folder.IsNull() || user.IsNull())
        return;
    std::vector<ListedFileInfo> known;
    for (const Item& result : folder.GetItems("search_result")) {
        if (result.HasItem("search_results").HasItem("user") != user)
            continue;
        const std::string name = result.HasItem("search_result_file_name").AsStdString();
        if (IsOwnFileName(name))
            known.push_back({name, result.HasItem("file_size").AsInt64(), true});
    }
    AddRows(known);
}

// The rows carry their own check boxes and join the list in one step: a
// widget per row, or rows added one by one, would lay out the list again for
// every file of a large folder.
void DownloadFilesInFolderDialog::AddRows(const std::vector<ListedFileInfo>& i_files)
{
    QList<QTreeWidgetItem*> rows;
    rows.reserve(int(i_files.size()));
    for (const ListedFileInfo& file : i_files) {
        auto* row = new FilesInFolderListItem;
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(kCheckColumn, Qt::Checked);
        row->setText(kNameColumn, ToQString(file.m_name));
        if (file.m_inSearchResults) {
            QFont font = row->font(kNameColumn);
            font.setWeight(kBoldWeight);
            row->setFont(kNameColumn, font);
        }
        m_listedFiles[row] = file;
        m_listedNames.insert(file.m_name);
        rows << row;
    }
    mp_ui->fileList->addTopLevelItems(rows);
    mp_ui->fileList->sortItems(kNameColumn, Qt::AscendingOrder);
}

bool DownloadFilesInFolderDialog::IsChecked(const QTreeWidgetItem* ip_row)
{
    return ip_row->checkState(kCheckColumn) == Qt::Checked;
}

// Only the answer for this user and this very folder counts, however many
// come and whichever request they answer; each adds the names still missing.
void DownloadFilesInFolderDialog::OnReceivedFilesInFolder(QString i_user, std::string i_folder,
                                                          FileInfoSet& i_fileSet)
{
    if (i_user != m_user || i_folder != m_folder)
        return;
    mp_ui->requestStatusEdit->setText(kAllShown);
    std::vector<ListedFileInfo> missing;
    for (const FileInfo& file : i_fileSet)
        if (IsOwnFileName(file.m_name) && m_listedNames.insert(file.m_name).second)
            missing.push_back({file.m_name, file.m_size, false});
    AddRows(missing);
}

// In list order: the list finds a row that follows the one it last looked
// at at once, but searches for a row elsewhere, which made a click on a large
// list take long.
void DownloadFilesInFolderDialog::CheckRows(const std::function<bool(const ListedFileInfo&)>& i_checked)
{
    for (int i = 0; i < mp_ui->fileList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = mp_ui->fileList->topLevelItem(i);
        const auto listed = m_listedFiles.find(row);
        if (listed != m_listedFiles.end())
            row->setCheckState(kCheckColumn, i_checked(listed->second) ? Qt::Checked : Qt::Unchecked);
    }
}

void DownloadFilesInFolderDialog::OnSelectAllClicked()
{
    CheckRows([](const ListedFileInfo&) { return true; });
}

void DownloadFilesInFolderDialog::OnSelectNoneClicked()
{
    CheckRows([](const ListedFileInfo&) { return false; });
}

void DownloadFilesInFolderDialog::OnSelectVisibleClicked()
{
    CheckRows([](const ListedFileInfo& i_file) { return i_file.m_inSearchResults; });
}

// Leading and trailing white space is dropped; the proposed name leaves the
// choice to the download queue, which then takes the remote folder's own
// name. Anything else must be one safe folder name, as received names are.
bool DownloadFilesInFolderDialog::TakeSubfolder(std::string& o_subfolder) const
{
    const QString typed = mp_ui->subfolderEdit->text().trimmed();
    o_subfolder.clear();
    if (typed.isEmpty() || typed == ToQString(GetFileName(m_folder)))
        return true;
    o_subfolder = typed.toUtf8().toStdString();
    return !LocalNames::Component(o_subfolder).isNull();
}

// Every checked row, in list order; the excluded endings are not consulted,
// since the user picked each file by hand. An unusable subfolder name keeps
// the dialog open with a message and queues nothing.
void DownloadFilesInFolderDialog::OnDownloadClicked()
{
    std::string subfolder;
    if (!TakeSubfolder(subfolder)) {
        Prompts::Obj().Information(this, "Download Files in Folder",
                                   QString("\"%1\" cannot be a folder name: choose a name without \"/\" or \"\\\", "
                                           "other than \".\" and \"..\".")
                                       .arg(mp_ui->subfolderEdit->text().trimmed()));
        return;
    }
    for (int i = 0; transferQueueManager && i < mp_ui->fileList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = mp_ui->fileList->topLevelItem(i);
        const auto listed = m_listedFiles.find(row);
        if (IsChecked(row) && listed != m_listedFiles.end())
            transferQueueManager->AddDownload(m_user, listed->second.m_name, m_folder, listed->second.m_size, false,
                                              0, subfolder);
    }
    accept();
}

void DownloadFilesInFolderDialog::OnCancelClicked()
{
    reject();
}
