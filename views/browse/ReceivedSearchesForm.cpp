// The list of searches received from other users, and its pause action.
#include "ReceivedSearchesForm.h"

#include "shares/SharedFoldersManager.h"
#include "ui_ReceivedSearchesForm.h"
#include "ui_services/ActionSetToolBar.h"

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
    m_repaintHold.setSingleShot(true);
    m_repaintHold.setInterval(kRepaintIntervalMs);
    connect(&m_repaintHold, &QTimer::timeout, this, &ReceivedSearchesForm::OnRepaintHoldEnded);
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

// One insertion at the top and at most one deletion at the end, so that a
// steady stream of searches costs the same on a full list as on an empty one.
void ReceivedSearchesForm::OnSearchProcessed(QString i_search, bool i_match)
{
    if (m_paused)
        return;
    HoldRepaint();
    QTreeWidget* list = mp_ui->searchList;
    list->setCurrentItem(nullptr);
    auto* row = new QTreeWidgetItem(QStringList(i_search));
    if (i_match) {
        row->setForeground(1, QBrush(kMatchColor));
        row->setText(1, "Match");
    }
    list->insertTopLevelItem(0, row);
    if (list->topLevelItemCount() > kMaxRows)
        delete list->takeTopLevelItem(kMaxRows);
}

// Each new row moves every shown row down, so each arrival would repaint the
// whole list. The first search after a quiet spell shows at once; later ones
// within the interval wait for one repaint at its end.
void ReceivedSearchesForm::HoldRepaint()
{
    if (!m_repaintHold.isActive()) {
        m_repaintHold.start();
        return;
    }
    m_repaintDeferred = true;
    mp_ui->searchList->viewport()->setUpdatesEnabled(false);
}

void ReceivedSearchesForm::OnRepaintHoldEnded()
{
    if (!m_repaintDeferred)
        return;
    m_repaintDeferred = false;
    mp_ui->searchList->viewport()->setUpdatesEnabled(true);
    m_repaintHold.start();
}

void ReceivedSearchesForm::OnActionTriggered(QWidget* ip_widget, QString i_action)
{
    if (ip_widget != this || i_action != QLatin1String(kPauseAction))
        return;
    m_paused = !m_paused;
    actionBar->SetWidgetActionText(this, kPauseAction, m_paused ? "Resume" : "Pause");
}
