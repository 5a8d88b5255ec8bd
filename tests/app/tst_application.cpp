#include "app/Application.h"
#include "app/MainWindow.h"
#include "store/LogSink.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "tests/support/FakeClock.h"
#include "tests/support/MainWindowHarness.h"
#include "tests/support/SessionManagerRequests.h"
#include "tests/support/TimerTicks.h"

#include <QEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <QtTest>
#include <climits>
#include <stdexcept>

namespace {

// A main window that only counts the saves asked of it, and notes the
// thread each one ran on.
class RecordingMainWindow : public MainWindow {
public:
    void SaveData() override { m_saveThreads << QThread::currentThread(); }
    QList<QThread*> m_saveThreads;
};

// Keeps the lines of the "Application" log area and the thread each one was
// logged on; installed for its lifetime.
class ApplicationLogRecorder : public LogSink {
public:
    ApplicationLogRecorder() : mp_previous(InstallLogSink(this)) {}
    ~ApplicationLogRecorder() override { InstallLogSink(mp_previous); }
    bool AppendLine(const QString& i_area, const QString& i_line) override
    {
        if (i_area == QLatin1String("Application")) {
            m_lines << i_line;
            m_threads << QThread::currentThread();
        }
        return false;
    }
    QStringList m_lines;
    QList<QThread*> m_threads;

private:
    LogSink* mp_previous;
};

// Throws from its handler of the user event, as a faulty slot would.
class ThrowingObject : public QObject {
public:
    bool event(QEvent* ip_event) override
    {
        if (ip_event->type() == QEvent::User)
            throw std::runtime_error("disk on fire");
        return QObject::event(ip_event);
    }
};

// Asks a value-less type for an item with a value, which the store refuses.
void MisuseTheStore()
{
    if (!d.HasType("test_flag"))
        d.NewType("test_flag", Tertiary, true, true);
    d.GetType("test_flag")->GetItem(Value(true));
}

// Empties the store once the window is gone, for the next window's types.
struct StoreReset {
    ~StoreReset() { d.Reset(); }
};

class EventCounter : public QObject {
public:
    bool event(QEvent* ip_event) override
    {
        const QEvent::Type type = ip_event->type();
        if (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate)
            ++m_activationEvents;
        return QObject::event(ip_event);
    }
    int m_activationEvents = 0;
};

}  // namespace

class TestApplication : public QObject {
    Q_OBJECT

public:
    explicit TestApplication(FakeClock& i_clock) : m_clock(i_clock) {}

private slots:
    void init();
    void cleanup();

    void idleRule_data();
    void idleRule();
    void everyEventPassesThroughTheFilter();
    void focusMovingBetweenOwnWindowsKeepsProgramActive();
    void leavingTheProgramMakesTheUserAway();
    void aFaultInTheEventLoopIsLoggedSavedAndEndsTheProgram_data();
    void aFaultInTheEventLoopIsLoggedSavedAndEndsTheProgram();
    void commitDataSavesAndClosesNothing();

private:
    void Run(const QString& i_script);
    void Send(QEvent::Type i_type);
    void Record(const QString& i_what);

    FakeClock& m_clock;
    QDateTime m_start;
    QStringList m_log;
    QObject m_anyObject;
};

// Each case starts with the program active and not idle.
void TestApplication::init()
{
    Send(QEvent::WindowActivate);
    m_start = m_clock.CurrentDateTime();
    m_log.clear();
    connect(Application::Obj(), &Application::UserActivityIdle, this, [this] { Record("idle"); });
    connect(Application::Obj(), &Application::UserActivityResumed, this,
            [this] { Record("resumed"); });
}

void TestApplication::cleanup()
{
    disconnect(Application::Obj(), nullptr, this, nullptr);
}

void TestApplication::Record(const QString& i_what)
{
    m_log << QString("%1@%2").arg(i_what).arg(m_start.secsTo(m_clock.CurrentDateTime()));
}

void TestApplication::Send(QEvent::Type i_type)
{
    QEvent event(i_type);
    QCoreApplication::sendEvent(&m_anyObject, &event);
}

// Steps: "D" deactivation, "A" activation, "T" a half-minute tick, "+n"/"-n"
// moves the clock by n seconds.
void TestApplication::Run(const QString& i_script)
{
    for (const QString& step : i_script.split(' ', Qt::SkipEmptyParts)) {
        if (step == "D")
            Send(QEvent::WindowDeactivate);
        else if (step == "A")
            Send(QEvent::WindowActivate);
        else if (step == "T")
            FireTimer(TimerManager::Obj()->everyHalfMinute);
        else
            m_clock.AdvanceSecs(step.toLongLong());
    }
}

void TestApplication::idleRule_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not yet idle at 299 s") << "D +299 T" << "";
    QTest::newRow("idle at a tick at 300 s") << "D +300 T" << "idle@300";
    QTest::newRow("idle at the first tick after 300 s, once")
        << "D +290 T +30 T +30 T +86400 T" << "idle@320";
    QTest::newRow("activation while idle resumes at once") << "D +300 T +7 A" << "idle@300 resumed@307";
    QTest::newRow("activation before 300 s emits nothing") << "D +200 A +200 T +400 T" << "";
    QTest::newRow("never deactivated, never idle") << "+100000 T +100000 T" << "";
    QTest::newRow("a second deactivation does not restart the count") << "D +200 D +100 T"
                                                                       << "idle@300";
    QTest::newRow("a second activation does not move the last activity")
        << "+100 A +100 D +299 T +1 T" << "idle@500";
    QTest::newRow("clock set back counts as no time passed") << "D -3600 T +3600 T" << "";
    QTest::newRow("a new idle period needs the full time again")
        << "D +300 T A D +299 T +1 T" << "idle@300 resumed@300 idle@600";
}

void TestApplication::idleRule()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    Run(script);
    QCOMPARE(m_log.join(' '), expected);
}

// Activation changes are seen whatever object they are sent to, and the
// object still gets them: the filter consumes nothing.
void TestApplication::everyEventPassesThroughTheFilter()
{
    EventCounter widget;
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&widget, &deactivate);
    m_clock.AdvanceSecs(300);
    FireTimer(TimerManager::Obj()->everyHalfMinute);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&widget, &activate);
    QCOMPARE(widget.m_activationEvents, 2);
    QCOMPARE(m_log, (QStringList{"idle@300", "resumed@300"}));
}

// Qt hands the active state from one window straight to the next: the new
// window's activation arrives before the old one's deactivation. The program
// must still count as active.
void TestApplication::focusMovingBetweenOwnWindowsKeepsProgramActive()
{
    QWidget first;
    QWidget second;
    first.show();
    second.show();
    QApplication::setActiveWindow(&first);
    QApplication::setActiveWindow(&second);
    QCOMPARE(QApplication::activeWindow(), &second);
    m_clock.AdvanceSecs(1000);
    FireTimer(TimerManager::Obj()->everyHalfMinute);
    QCOMPARE(m_log, QStringList());

    QApplication::setActiveWindow(nullptr);
    m_clock.AdvanceSecs(300);
    FireTimer(TimerManager::Obj()->everyHalfMinute);
    QCOMPARE(m_log, QStringList{"idle@1300"});
}

// The main window joins the idle signals to the away status: the user who
// left the program is away, and available again on coming back. Runs next to
// last: the window's destructor shuts the shared timers down.
void TestApplication::leavingTheProgramMakesTheUserAway()
{
    StoreReset storeReset;
    MainWindowHarness harness;
    QVERIFY(harness.Start());
    QCOMPARE(Settings::Get("availability_status"), QString("available"));
    Run("D +300 T");
    QCOMPARE(m_log, QStringList{"idle@300"});
    QCOMPARE(Settings::Get("availability_status"), QString("away"));
    Run("+5 A");
    QCOMPARE(Settings::Get("availability_status"), QString("available"));
}

void TestApplication::aFaultInTheEventLoopIsLoggedSavedAndEndsTheProgram_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("report");
    QTest::newRow("tool-bar button") << "button" << "Unhandled NullTypeException from action \"Auto-Join [off]\"";
    QTest::newRow("menu entry") << "menu" << "Unhandled NullTypeException from action \"Auto-Join [off]\"";
    QTest::newRow("shortcut") << "shortcut" << "Unhandled NullTypeException from action \"Auto-Join [off]\"";
    QTest::newRow("other receiver") << "object" << "Unhandled disk on fire from QObject \"thrower\", event User";
    QTest::newRow("receiver on a worker thread")
        << "worker" << "Unhandled disk on fire from QObject \"thrower\", event User";
}

// An exception thrown while an event is handled, here from an action whose
// slot misuses the store as the room window's toggles once did: one log line
// names where it came from, the session is saved at once, and the event loop
// ends with the failure status. The window's destructor, as in main, then
// runs the normal shutdown. Caught on a worker thread, the fault is logged and
// the session saved on the GUI thread all the same: the store is touched
// from there only.
void TestApplication::aFaultInTheEventLoopIsLoggedSavedAndEndsTheProgram()
{
    QFETCH(QString, source);
    QFETCH(QString, report);
    StoreReset storeReset;
    if (!d.HasType("global"))
        Settings::DeclareTypes();
    Settings::Set("show_diagnostics", "yes");
    ApplicationLogRecorder log;
    RecordingMainWindow window;
    QToolBar* bar = window.addToolBar("actions");
    QAction* action = bar->addAction("Auto-Join [off]");
    action->setShortcut(QKeySequence("Ctrl+J"));
    connect(action, &QAction::triggered, [] { MisuseTheStore(); });
    QMenu menu;
    menu.addAction(action);
    ThrowingObject thrower;
    thrower.setObjectName("thrower");
    QThread worker;
    if (source == "worker") {
        thrower.moveToThread(&worker);
        worker.start();
    }
    const auto stopWorker = qScopeGuard([&] {
        worker.quit();
        worker.wait();
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTimer::singleShot(0, [&] {
        if (source == "button") {
            QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
        } else if (source == "menu") {
            menu.popup(window.geometry().center());
            QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
        } else if (source == "shortcut") {
            QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
        } else {
            QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        }
    });
    // Should the fault not end the loop, this does, with another status.
    QTimer stop;
    stop.setSingleShot(true);
    connect(&stop, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    stop.start(60000);
    QTest::ignoreMessage(QtCriticalMsg, qPrintable(report));
    QCOMPARE(QCoreApplication::exec(), int(Application::kFaultExitStatus));
    QCOMPARE(window.m_saveThreads.size(), 1);
    QCOMPARE(window.m_saveThreads[0], QThread::currentThread());
    QCOMPARE(log.m_lines.size(), 1);
    QVERIFY2(log.m_lines[0].endsWith("] " + report), qPrintable(log.m_lines[0]));
    QCOMPARE(log.m_threads[0], QThread::currentThread());
    QVERIFY(Application::Obj()->EndsAfterFault());
}

// Runs last: the main window's destructor shuts the shared timers down.
void TestApplication::commitDataSavesAndClosesNothing()
{
    RecordingMainWindow window;
    window.show();
    QWidget other;
    other.show();
    // Qt's fallback would close every window after the request.
    QVERIFY(!QGuiApplication::isFallbackSessionManagementEnabled());
    RequestCommitData();
    QCOMPARE(window.m_saveThreads.size(), 1);
    QVERIFY(window.isVisible());
    QVERIFY(other.isVisible());
}

int main(int argc, char** argv)
{
    // The application object locks in the home folder: use a folder of our own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
    FakeClock clock;
    Application application("LarkspurQt", argc, argv);
    TestApplication test(clock);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
