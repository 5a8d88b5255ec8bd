#include "Application.h"

#include "ActivityEventFilter.h"
#include "MainWindow.h"
#include "store/Clock.h"
#include "store/TimerManager.h"

#include <QSessionManager>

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
