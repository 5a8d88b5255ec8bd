#include "Application.h"

#include "ActivityEventFilter.h"
#include "EventLoopFault.h"
#include "MainWindow.h"
#include "store/Clock.h"
#include "store/Log.h"
#include "store/TimerManager.h"

#include <QSessionManager>
#include <QThread>

namespace {
// Inactive for this long, the user counts as gone.
constexpr qint64 idleAfterSecs = 300;
}

Application* Application::obj = nullptr;

Application::Application(const QString& i_id, int& i_argc, char** ip_argv)
    : QApplication(i_argc, ip_argv), m_instanceGuard(i_id)
{
    obj = this;
    mp_activityFilter = std::make_unique<ActivityEventFilter>();
    installEventFilter(mp_activityFilter.get());
    m_lastActivity = Clock::Obj().CurrentDateTime();
    m_idle = false;
    if (TimerManager* timers = TimerManager::Obj())
        connect(timers->everyHalfMinute, &QTimer::timeout, this, &Application::EveryHalfMinute);
    m_windowActive = true;

    // Without this, Qt would try to close every window after the save request.
    setFallbackSessionManagementEnabled(false);
    connect(this, &QGuiApplication::commitDataRequest, this, &Application::commitData,
            Qt::DirectConnection);
}

Application::~Application()
{
    removeEventFilter(mp_activityFilter.get());
    mp_activityFilter.reset();
}

Application* Application::Obj()
{
    return obj;
}

bool Application::IsRunning() const
{
    return m_instanceGuard.IsRunning();
}

bool Application::notify(QObject* ip_receiver, QEvent* ip_event)
{
    try {
        return QApplication::notify(ip_receiver, ip_event);
    } catch (...) {
        const QString report = EventLoopFaultReport(ip_receiver, ip_event, std::current_exception());
        qCritical("%s", qPrintable(report));
        // A worker thread never touches the store, and the log line and the
        // save both do: they run on the GUI thread, the worker only returns.
        if (QThread::currentThread() == thread())
            EndAfterFault(report);
        else
            QMetaObject::invokeMethod(this, [this, report] { EndAfterFault(report); }, Qt::QueuedConnection);
        return false;
    }
}

// The program is not to be trusted to go on after such an exception, but
// what the user has is: the session is saved at once, as the shutdown saves
// it, and every event loop is asked to end, so that the program ends through
// its normal shutdown, which saves once more. GUI thread only.
void Application::EndAfterFault(const QString& i_report)
{
    Log("Application", 1, i_report);
    m_endsAfterFault = true;
    try {
        if (mainWindow)
            mainWindow->SaveData();
    } catch (...) {
        qCritical("The session could not be saved after the fault.");
    }
    exit(kFaultExitStatus);
}

void Application::NoteUserActivity()
{
    m_lastActivity = Clock::Obj().CurrentDateTime();
    if (m_idle) {
        m_idle = false;
        emit UserActivityResumed();
    }
}

void Application::OnWindowActivated()
{
    if (m_windowActive)
        return;
    m_windowActive = true;
    NoteUserActivity();
}

// When the active state passes from one of our windows to another, Qt sends
// the new window's activation before the old window's deactivation. Such a
// deactivation does not make the program inactive: another of its windows is
// active already.
void Application::OnWindowDeactivated()
{
    if (!m_windowActive || activeWindow())
        return;
    m_windowActive = false;
    NoteUserActivity();
}

void Application::EveryHalfMinute()
{
    if (m_idle || m_windowActive)
        return;
    if (m_lastActivity.secsTo(Clock::Obj().CurrentDateTime()) < idleAfterSecs)
        return;
    m_idle = true;
    emit UserActivityIdle();
}

void Application::commitData(QSessionManager& /*i_manager*/)
{
    if (mainWindow)
        mainWindow->SaveData();
}
