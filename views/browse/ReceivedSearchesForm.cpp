// The list of searches received from other users, and its pause action.
#include "ReceivedSearchesForm.h"

#include "shares/SharedFoldersManager.h"
#include "ui_ReceivedSearchesForm.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/ShownNameDelegate.h"

#include <QBrush>
#include <QColor>
#include <QTreeWidget>

ReceivedSearchesForm* receivedSearchesForm = nullptr;

namespace {

const char* const kActionSet = "received_searches";
const char* const kPauseAction = "pause_unpause";
const QColor kMatchColor(0x00, 0x55, 0x00);

} // namespace

ReceivedSearchesForm::ReceivedSearchesForm(QWidget* ip_parent)
    : QWidget(ip_parent), mp_ui(std::make_unique<Ui_ReceivedSearchesForm>())
{
    receivedSearchesForm = this;
    mp_ui->setupUi(this);
    mp_ui->searchList->setColumnCount(2);
    mp_ui->searchList->setHeaderLabels({"Search", "Match"});
    mp_ui->searchList->setColumnWidth(0, 320);
    mp_ui->searchList->setColumnWidth(1, 50);
    ShownNameDelegate::Install(mp_ui->searchList);
    m_showHold.setSingleShot(true);
    m_showHold.setInterval(kShowIntervalMs);
    connect(&m_showHold, &QTimer::timeout, this, &ReceivedSearchesForm::OnShowHoldEnded);
}

ReceivedSearchesForm::~ReceivedSearchesForm()
{
    if (receivedSearchesForm == this)
        receivedSearchesForm = nullptr;
}

void ReceivedSearchesForm::Init()
{
    if (sharedFoldersManager)
        connect(sharedFoldersManager, &SharedFoldersManager::SearchProcessed, this,
                &ReceivedSearchesForm::OnSearchProcessed);
    if (!actionBar)
        return;
    actionBar->AddSetAction(kActionSet, kPauseAction, "Pause", ":/icons/pause_icon", false);
    actionBar->RegisterWidget(this, kActionSet);
    connect(actionBar, &ActionSetToolBar::ActionTriggered, this, &ReceivedSearchesForm::OnActionTriggered);
}

QTreeWidget* ReceivedSearchesForm::searchList() const
{
    return mp_ui->searchList;
}

// Each shown search moves every row down, so the list relays itself out and
// repaints the whole view: under a stream of searches that is done once per
// interval for all that arrived meanwhile, not once per search.
void ReceivedSearchesForm::OnSearchProcessed(QString i_search, bool i_match)
{
    if (m_paused)
        return;
    m_waiting.push_back({i_search, i_match});
    if (m_waiting.size() > size_t(kMaxRows))
        m_waiting.pop_front();
    if (m_showHold.isActive())
        return;
    ShowWaiting();
    m_showHold.start();
}

void ReceivedSearchesForm::OnShowHoldEnded()
{
    if (m_waiting.empty())
        return;
    ShowWaiting();
    m_showHold.start();
}

// The waiting searches at the top, newest first; the oldest rows past the
// cap go.
void ReceivedSearchesForm::ShowWaiting()
{
    QTreeWidget* list = mp_ui->searchList;
    list->setCurrentItem(nullptr);
    QList<QTreeWidgetItem*> rows;
    for (auto search = m_waiting.rbegin(); search != m_waiting.rend(); ++search) {
        auto* row = new QTreeWidgetItem(QStringList(search->m_text));
        if (search->m_match) {
            row->setForeground(1, QBrush(kMatchColor));
            row->setText(1, "Match");
        }
        rows << row;
    }
    m_waiting.clear();
    list->insertTopLevelItems(0, rows);
    while (list->topLevelItemCount() > kMaxRows)
        delete list->takeTopLevelItem(kMaxRows);
}

void ReceivedSearchesForm::OnActionTriggered(QWidget* ip_widget, QString i_action)
{
    if (ip_widget != this || i_action != QLatin1String(kPauseAction))
        return;
    m_paused = !m_paused;
    actionBar->SetWidgetActionText(this, kPauseAction, m_paused ? "Resume" : "Pause");
}
