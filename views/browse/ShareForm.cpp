// The share view: construction, the folder tree of a received share and the
// file list of the current folder.
#include "ShareForm.h"

#include "BrowsedShareBuilder.h"
#include "ui_ShareForm.h"

#include "peers/PeerMessenger.h"
#include "shares/SharedFoldersManager.h"
#include "store/Settings.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/DesktopServices.h"
#include "ui_services/EventToolBar.h"
#include "ui_services/WebSite.h"
#include "views/search/FilterHelpDialog.h"

#include <QUrlQuery>

namespace {

// Sets up one browsed user's view, answers its widgets' signals and takes the view down again. It
// starts as a lone message; the tree, the file list and the filter line stay hidden until ShowTree
// runs, once the rows are ready. Row work is handed to the ShareTreePanel, whose share is null
// before one arrives and after it is gone. In Delete(), queued steps are dropped before the items
// they work on.
const char* const kBrowseIcon = ":/icons/browse_icon";

// The address is percent-encoded first and HTML-escaped second, because it ends up inside the href
// attribute of the connection message.
QString PortTestLink()
{
    QUrl page = WebSitePage("porttest.php");
    QUrlQuery query;
    query.addQueryItem("port", QString::number(Settings::Get("listening_port").toInt()));
    page.setQuery(query);
    return page.toString(QUrl::FullyEncoded).toHtmlEscaped();
}

} // namespace

ShareForm::ShareForm(const QString& i_user, QWidget* ip_parent)
    : QWidget(ip_parent), mp_ui(std::make_unique<Ui_ShareForm>()), m_user(i_user)
{
    mp_ui->setupUi(this);
    // This has to follow setupUi, since the panel keeps the widget pointers it is given here.
    mp_panel = std::make_unique<ShareTreePanel>(this, mp_ui->folderTree, mp_ui->fileList, mp_ui->filterEdit);
    SetUpTrees();
    if (actionBar) {
        actionBar->RegisterWidget(this, "share_folders");
        actionBar->RegisterWidget(mp_ui->fileList, "share_files");
    }
    // The tab item's value is this view's address, which is how the destructor and Delete() find
    // it again.
    d.GetType("user_share_tab")->GetItem(Value(this)) += d.GetType("user")->GetItem(Value(i_user));
    mp_ui->messageBrowser->append("Requesting file list...");
    if (peerMessenger)
        connect(peerMessenger, &PeerMessenger::ConnectionToUserFailed, this, &ShareForm::OnConnectionToUserFailed);
    connect(mp_ui->messageBrowser, &QTextBrowser::anchorClicked, this, &ShareForm::OnMessageLinkClicked);
    connect(mp_ui->folderTree, &QTreeWidget::currentItemChanged, this, &ShareForm::OnCurrentItemChanged);
    connect(mp_ui->filterEdit, &QLineEdit::textChanged, this, &ShareForm::OnFilterTextChanged);
    connect(mp_ui->filterHelpButton, &QPushButton::clicked, this, &ShareForm::OnFilterHelpClicked);
    mp_ui->folderTree->setContextMenuPolicy(Qt::CustomContextMenu);
    mp_ui->fileList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mp_ui->folderTree, &QTreeWidget::customContextMenuRequested, this,
            &ShareForm::OnFolderContextMenuRequested);
    connect(mp_ui->fileList, &QTreeWidget::customContextMenuRequested, this, &ShareForm::OnFileContextMenuRequested);
    Settings::Watch(this, "download_folders_on_double_click", &ShareForm::OnDownloadFoldersOnDoubleClickToggled);
    // Applies the present value once, so that the tree does not wait for a change of the setting
    // to get its double-click behaviour.
    OnDownloadFoldersOnDoubleClickToggled(Settings::Key("download_folders_on_double_click"));
}

// The rows go before the widgets, each taking its binding with it; a view
// deleted without Delete() (at shutdown) also drops its tab binding.
ShareForm::~ShareForm()
{
    DropUnfinishedShare();
    mp_panel->DeleteRows();
    // After Delete() the tab item is already gone, so finding nothing here is normal.
    if (::Type* tabs = d.HasType("user_share_tab")) {
        const Item tab = tabs->HasItem(Value(this));
        if (tab.IsNotNull())
            tab.Remove();
    }
}

void ShareForm::SetUpTrees()
{
    // ShowTree names the same four widgets; one added only to this list would stay hidden.
    for (QWidget* widget : std::initializer_list<QWidget*>{mp_ui->folderTree, mp_ui->fileList, mp_ui->filterEdit,
                                                           mp_ui->filterHelpButton})
        widget->hide();
    mp_panel->SetUpFileList();
}

QTreeWidget* ShareForm::FolderTree() const
{
    return mp_ui->folderTree;
}

QTreeWidget* ShareForm::FileList() const
{
    return mp_ui->fileList;
}

QTextBrowser* ShareForm::MessageBrowser() const
{
    return mp_ui->messageBrowser;
}

QLineEdit* ShareForm::FilterEdit() const
{
    return mp_ui->filterEdit;
}

void ShareForm::ShowTree()
{
    mp_ui->messageBrowser->hide();
    for (QWidget* widget : std::initializer_list<QWidget*>{mp_ui->folderTree, mp_ui->fileList, mp_ui->filterEdit,
                                                           mp_ui->filterHelpButton})
        widget->show();
}

void ShareForm::RaiseBrowseEvent(QWidget* ip_widget)
{
    // The event is filed under the given widget, which lets showEvent withdraw the folder tree's
    // event by naming that widget.
    if (eventToolBar)
        eventToolBar->AddEvent(m_user, kBrowseIcon, ip_widget, "", "browse", false);
}

// A tree still being built stops where it is; a shown one keeps its rows.
void ShareForm::OnUserShareItemRemoved(Item i_share)
{
    // The handler sits on the whole "user_share" type, so it also hears of other users' shares.
    if (i_share != mp_panel->Share())
        return;
    // Clearing the queue alone would not be enough: a sort still running on the worker thread
    // reports back later and would enqueue new steps. OnFoldersOrdered finds the null share and
    // stops.
    mp_panel->SetShare(Item());
    m_folders.clear();
    m_steps.Clear();
}

void ShareForm::OnCurrentItemChanged(QTreeWidgetItem* ip_current, QTreeWidgetItem*)
{
    // With no current row the panel clears the file list and leaves it empty.
    mp_panel->FillFileList(ip_current);
}

void ShareForm::OnFilterTextChanged(QString i_text)
{
    mp_panel->ApplyFilter(i_text);
}

void ShareForm::OnFilterHelpClicked()
{
    FilterHelpDialog::ShowFor(this);
}

// Reported once, and only while nothing was shown: other users and file or
// distributed connections are not this view's concern.
void ShareForm::OnConnectionToUserFailed(QString i_user, QString i_connectionType)
{
    // TakeShareList and SetShare set m_answered too, so a failure that comes in after a list adds
    // no message.
    if (m_answered || i_user != m_user || i_connectionType != "P")
        return;
    m_answered = true;
    mp_ui->messageBrowser->append(
        QString("A connection could not be successfully formed to the user. If this is happening to you a lot, "
                "<a href=\"%1\">Check here</a> to make sure that your port is open.")
            .arg(PortTestLink()));
    RaiseBrowseEvent(mp_ui->messageBrowser);
}

void ShareForm::OnMessageLinkClicked(const QUrl& i_url)
{
    OpenWebLink(i_url);
}

void ShareForm::OnDownloadFoldersOnDoubleClickToggled(Item i_setting)
{
    // The value is inverted: with "yes" a double-click downloads the folder, so it must not expand
    // the row as well. With another value the tree expands as usual.
    mp_ui->folderTree->setExpandsOnDoubleClick(i_setting.HasItem("global_value").AsString() != "yes");
}

void ShareForm::showEvent(QShowEvent* ip_event)
{
    QWidget::showEvent(ip_event);
    if (eventToolBar)
        eventToolBar->RemoveEvents(mp_ui->folderTree);
}

// The share's items and the tab binding go now, the widget from the event
// loop; work still waiting on the share is dropped.
void ShareForm::Delete()
{
    m_steps.Clear();
    // A half-built share is not yet connected to the user, so the removal through the user below
    // would not reach it.
    DropUnfinishedShare();
    m_folders.clear();
    // Must come before the items are removed: OnUserShareItemRemoved then sees a share that is no
    // longer the panel's and returns.
    mp_panel->SetShare(Item());
    SharedFoldersManager::RemoveShareItems(d.GetType("user")->HasItem(Value(m_user)).HasItem("user_share"));
    const Item tab = d.GetType("user_share_tab")->HasItem(Value(this));
    if (tab.IsNotNull())
        tab.Remove();
    deleteLater();
}
