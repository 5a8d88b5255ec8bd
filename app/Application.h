#pragma once

#include "SingleInstanceGuard.h"

#include <QApplication>
#include <QDateTime>
#include <memory>

class ActivityEventFilter;
class QSessionManager;

// The program's application object. It refuses to be a second instance for
// the same user, notices when the user has left the program (no window of it
// active for five minutes) and saves the state when the desktop's session
// manager asks for it.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(const QString& i_id, int& i_argc, char** ip_argv);
    ~Application() override;

    static Application* Obj();

    // True when another instance for the same user already runs.
    bool IsRunning() const;

    void NoteUserActivity();
    void OnWindowActivated();
    void OnWindowDeactivated();

signals:
    void UserActivityIdle();
    void UserActivityResumed();

public slots:
    // The session manager's request to save: saves the state and nothing
    // more, so it closes no window and never cancels the logout.
    void commitData(QSessionManager& i_manager);

private slots:
    void EveryHalfMinute();

private:
    static Application* obj;

    SingleInstanceGuard m_instanceGuard;
    QDateTime m_lastActivity;
    bool m_idle = false;
    bool m_windowActive = false;
    std::unique_ptr<ActivityEventFilter> mp_activityFilter;
};
