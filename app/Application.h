#pragma once

#include "SingleInstanceGuard.h"

#include <QApplication>
#include <QDateTime>
#include <memory>

class ActivityEventFilter;
class QSessionManager;

// The program's application object. It refuses to be a second instance for
// the same user, notices when the user has left the program (no window of it
// active for five minutes), saves the state when the desktop's session
// manager asks for it, and is the last line against an exception that
// reaches the event loop: it reports where the exception came from, then, on
// the GUI thread whichever thread caught it, logs it, saves the session and
// ends the program with a failure status.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(const QString& i_id, int& i_argc, char** ip_argv);
    ~Application() override;

    static Application* Obj();

    // True when another instance for the same user already runs.
    bool IsRunning() const;

    // Every event passes here; see the class comment for what it catches.
    bool notify(QObject* ip_receiver, QEvent* ip_event) override;

    // True once an exception has reached the event loop; the program then
    // ends with kFaultExitStatus.
    bool EndsAfterFault() const { return m_endsAfterFault; }
    static constexpr int kFaultExitStatus = 70;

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
    void EndAfterFault(const QString& i_report);

    static Application* obj;

    SingleInstanceGuard m_instanceGuard;
    QDateTime m_lastActivity;
    bool m_idle = false;
    bool m_windowActive = false;
    bool m_endsAfterFault = false;
    std::unique_ptr<ActivityEventFilter> mp_activityFilter;
};
