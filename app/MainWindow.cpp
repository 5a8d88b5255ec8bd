#include "MainWindow.h"

#include "BuildVersion.h"
#include "store/DelayedInvoker.h"
#include "store/TimerManager.h"

#include <QApplication>
#include <QIcon>

MainWindow* mainWindow = nullptr;
bool g_showIsOver = false;

MainWindow::MainWindow(QWidget* ip_parent) : QMainWindow(ip_parent)
{
    Q_INIT_RESOURCE(larkspur);
    mainWindow = this;
    m_initialized = false;
    SetApplicationIcon(":/icons/offline_icon");
    g_currentVersion = 20131106;
}

// The shutdown: the last save, then the components in the reverse of the
// order in which they depend on each other.
MainWindow::~MainWindow()
{
    SaveData();
    g_showIsOver = true;
    delete delayedInvoker;
    TimerManager::Shutdown();
    if (mainWindow == this)
        mainWindow = nullptr;
}

// The start-up. Components are made here in this order because each one
// connects, when it is made, to those made before it.
void MainWindow::Init()
{
    setWindowTitle(QString("LarkspurQt build %1").arg(BuildNumberText(g_currentVersion)));

    // Before the load: the components, the saved types and their defaults.
    new DelayedInvoker(nullptr);

    // After the load: the settings applied, the periodic work started.
    ConnectSharedTimers();

    m_initialized = true;
}

bool MainWindow::IsInitialized() const
{
    return m_initialized;
}

void MainWindow::SaveData()
{
    if (g_showIsOver)
        return;
}

void MainWindow::SetApplicationIcon(const QString& i_path)
{
    const QIcon icon(i_path);
    QApplication::setWindowIcon(icon);
    setWindowIcon(icon);
}

void MainWindow::ConnectSharedTimers()
{
    TimerManager* timers = TimerManager::Obj();
    if (!timers)
        return;
    connect(timers->everyFiveMinutes, &QTimer::timeout, this, &MainWindow::EveryFiveMinutes);
    connect(timers->everyHour, &QTimer::timeout, this, &MainWindow::EveryHour);
}

// The five-minute clean-up of unconnected items.
void MainWindow::EveryFiveMinutes()
{
}

void MainWindow::EveryHour()
{
    SaveData();
}
