/*
 * Shows log lines and tracked users by tying widgets to items of the shared graph: the pointer to
 * a page or row is an item's value, found again through its relation to a log area or a user. The
 * constructor declares the log types before it installs the form as log sink, so lines can arrive
 * at once; Init later adds the user watches, the record types and the tool bar action. The
 * destructor withdraws the sink first and then drops the items that hold widget pointers.
 */
#include "DiagnosticsForm.h"

#include <QDir>
#include <QFileInfo>

#include "ActionSetToolBar.h"
#include "LogPage.h"
#include "Prompts.h"
#include "store/DataSaver.h"
#include "store/Log.h"
#include "store/Settings.h"
#include "ui_DiagnosticsForm.h"

#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTextBrowser>
#include <QTreeWidgetItem>
#include <sys/stat.h>

DiagnosticsForm* diagnosticsForm = nullptr;

namespace {

void RemoveAllItemsOf(const char* i_type)
{
    // The type may be missing: track_user_node is declared in Init, and a form can be destroyed
    // without it.
    if (Type* type = d.HasType(i_type))
        type->RemoveAllItems();
}

QString PresenceText(const Item& i_user)
{
    return i_user.IsConnected("is_online") ? "Online" : "Offline";
}

} // namespace

DiagnosticsForm::DiagnosticsForm(QWidget* ip_parent) : QWidget(ip_parent), mp_ui(new Ui_DiagnosticsForm)
{
    mp_ui->setupUi(this);
    diagnosticsForm = this;
    mp_ui->trackedUsersTree->setColumnCount(2);
    mp_ui->trackedUsersTree->setHeaderLabels({"User", ""});
    mp_ui->trackedUsersTree->header()->resizeSection(0, 300);
    mp_ui->trackedUsersTree->header()->resizeSection(1, 100);
    d.NewType("log", Primary, false, true)->RelateToType(d.NewType("log_widget", Primary, false, true), One, One, false);
    InstallLogSink(this);
}

DiagnosticsForm::~DiagnosticsForm()
{
    // The installed sink is learned by swapping in null. If another sink had replaced this form,
    // it is put back.
    LogSink* installed = InstallLogSink(nullptr);
    if (installed != this)
        InstallLogSink(installed);
    // The pages and rows these items name die with the form.
    RemoveAllItemsOf("log_widget");
    RemoveAllItemsOf("track_user_node");
    delete mp_ui;
    if (diagnosticsForm == this)
        diagnosticsForm = nullptr;
}

void DiagnosticsForm::Init()
{
    WatchUsers("is_tracked", PathOnConnect, &DiagnosticsForm::OnUserTracked);
    WatchUsers("is_tracked", PathOnDisconnect, &DiagnosticsForm::OnUserUntracked);
    WatchUsers("is_online", PathOnConnect, &DiagnosticsForm::OnUserOnline);
    WatchUsers("is_online", PathOnDisconnect, &DiagnosticsForm::OnUserOffline);
    // RegisterLoggableItemType relies on the item_log type declared here, so it belongs after
    // Init.
    DeclareRecordTypes();
    ResetLogOrder();
    if (d.HasType("global"))
        Settings::Watch(this, "user_level_logging", &DiagnosticsForm::OnUserLevelLoggingChanged);
    if (actionBar) {
        actionBar->AddSetAction("diagnostics", "dump_data", "Dump Data", ":/icons/info_icon", false);
        actionBar->RegisterWidget(this, "diagnostics");
        connect(actionBar, &ActionSetToolBar::ActionTriggered, this, &DiagnosticsForm::OnActionTriggered);
    }
}

void DiagnosticsForm::WatchUsers(const char* i_flag, PathNodeRelation i_relation,
                                 void (DiagnosticsForm::*i_handler)(Item))
{
    // The path leads from a user to the flag, and the handler gets the user when that link is made
    // or cut, depending on i_relation.
    auto* root = new PathNode(&d, "user");
    new PathNode(root, i_flag, i_relation);
    d.AddPathEventHandler(root, new EventHandler<DiagnosticsForm, Item>(this, i_handler));
}

void DiagnosticsForm::DeclareRecordTypes()
{
    d.NewType("track_user_node", Primary, false, true)->RelateToType(d.GetType("user"), One, One, false);
    Type* record = d.NewType("item_log", Primary, true, true);
    // Many records may share one value item, for example the same level, whereas a log_order value
    // belongs to a single record.
    for (const char* attribute : {"log_time", "log_area", "log_level", "log_text"})
        record->RelateToType(d.NewType(attribute, Tertiary, false, true), Many, One, false);
    record->RelateToType(d.NewType("log_order", Tertiary, false, true), One, One, false);
}

void DiagnosticsForm::RegisterLoggableItemType(const std::string& i_type)
{
    d.GetType(i_type)->RelateToType(d.GetType("item_log"), One, Many, false);
}

bool DiagnosticsForm::AppendLine(const QString& i_area, const QString& i_line)
{
    const Item area = d.GetType("log")->GetItem(i_area);
    const Item widget = area["log_widget"];
    // The first line of an area finds no page, opens a tab named after the area and returns true;
    // later lines reuse that page and return false.
    QTextBrowser* page = widget.IsNotNull() ? widget.AsPtr<QTextBrowser>() : nullptr;
    const bool opened = !page;
    if (opened) {
        page = NewLogPage(this);
        mp_ui->logTabWidget->addTab(page, i_area);
        area += d.GetType("log_widget")->GetItem(Value(page));
    }
    AppendLogLine(page, i_line);
    return opened;
}

void DiagnosticsForm::OnUserTracked(Item i_user)
{
    auto* row = new QTreeWidgetItem(mp_ui->trackedUsersTree);
    row->setText(0, i_user.AsString());
    // The current presence must be read here, because the online and offline handlers run only on
    // later changes.
    row->setText(1, PresenceText(i_user));
    d.GetType("track_user_node")->GetItem(Value(row)) += i_user;
}

void DiagnosticsForm::OnUserUntracked(Item i_user)
{
    const Item node = i_user["track_user_node"];
    if (node.IsNull())
        return;
    // Deleting the row also takes it out of the tree. The node goes right after it, so that no
    // item keeps the address of a deleted row.
    delete node.AsPtr<QTreeWidgetItem>();
    node.Remove();
}

void DiagnosticsForm::OnUserOnline(Item i_user)
{
    SetPresence(i_user, "Online");
}

void DiagnosticsForm::OnUserOffline(Item i_user)
{
    SetPresence(i_user, "Offline");
}

void DiagnosticsForm::SetPresence(const Item& i_user, const QString& i_text)
{
    // Presence changes arrive for untracked users too; they have no row and are skipped.
    const Item node = i_user["track_user_node"];
    if (node.IsNotNull())
        node.AsPtr<QTreeWidgetItem>()->setText(1, i_text);
}

void DiagnosticsForm::OnUserLevelLoggingChanged(Item i_key)
{
    if (i_key["global_value"].AsString() != QLatin1String("yes"))
        return;
    // mkdir with 0700 leaves no moment in which others may enter the folder.
    QDir().mkpath(QFileInfo(LogFolder()).path());
    ::mkdir(QFile::encodeName(LogFolder()).constData(), S_IRWXU);
}

void DiagnosticsForm::OnActionTriggered(QWidget* ip_widget, QString i_action)
{
    // The tool bar sends one signal for all views, so both the widget and the action id must
    // match.
    if (ip_widget != this || i_action != QLatin1String("dump_data"))
        return;
    DumpData();
}

void DiagnosticsForm::DumpData()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (Prompts::Obj().Exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    if (path.isEmpty())
        return;
    // A missing saver is reported to the user like a failed write.
    if (dataSaver && dataSaver->SaveAll(path))
        Prompts::Obj().Information(this, "Data Dump Succeeded", "Client data successfully dumped to file.");
    else
        Prompts::Obj().Information(this, "Data Dump Failed", "Error dumping client data to file.");
}
