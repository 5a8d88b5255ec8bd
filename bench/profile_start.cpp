// Start-up with a large profile: the time from a new process's start until
// its main window is first painted, when the saved snapshot holds about a
// million items (the own shares' index, the largest part of a real
// profile). The profile is made through the real window (start, share a
// large tree, quit, which saves), then this program is started again on it
// twice, as the client's own entry does, and reports when the window first
// painted. Target: within 2 s of start.
// LK_BENCH_QUICK=1 shrinks the share tenfold, so that CI runs it briefly.
// Not a Google Benchmark loop.

#include "QuickRun.h"
#include "ShareMerge.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "shares/SharedFoldersManager.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "support/RestartFixture.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr const char* kStartArgument = "--start";
constexpr int kStarts = 2;

qint64 MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::size_t StoredItems()
{
    Data::TypeMap types;
    d.GetTypes(types);
    std::size_t items = 0;
    for (const auto& type : types)
        items += type.second->ItemCount();
    return items;
}

// At the first paint of any widget of the watched window, which may come in
// a dialog's event loop, prints the monotonic times of the start-up's steps
// and the store's size, and ends the process at once.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* ip_window, qint64 i_made) : mp_window(ip_window), m_made(i_made) {}
    qint64 m_initialized = 0;

protected:
    bool eventFilter(QObject* ip_object, QEvent* ip_event) override
    {
        if (ip_event->type() != QEvent::Paint || !ip_object->isWidgetType() ||
            static_cast<QWidget*>(ip_object)->window() != mp_window)
            return false;
        std::printf("%lld %lld %lld %zu\n", m_made, m_initialized ? m_initialized : MonotonicNs(), MonotonicNs(),
                    StoredItems());
        std::fflush(stdout);
        std::_Exit(0);
    }

private:
    QWidget* mp_window;
    qint64 m_made;
};

// The child: the client's own start-up on the profile in HOME, until the
// window paints.
int StartOnProfile(int i_argc, char** ip_argv)
{
    Application application("LarkspurQt", i_argc, ip_argv);
    if (application.IsRunning())
        return 1;
    MainWindow window;
    FirstPaint paint(&window, MonotonicNs());
    application.installEventFilter(&paint);
    window.setVisible(true);
    window.Init();
    paint.m_initialized = MonotonicNs();
    return application.exec();
}

// A profile whose own share holds i_files files, saved by the window's
// shutdown into the fixture's home folder. The user name is set, and the
// server is a closed port on this machine, so that a start asks for no name
// and reaches no one; its failed login's message may come before the paint.
std::size_t MakeProfile(RestartFixture& io_fixture, int i_files)
{
    io_fixture.NextRun();
    Settings::Set("username", "me");
    Settings::Set("server_host", "127.0.0.1");
    Settings::Set("server_port", "1");
    bench::MergePublicShare(*sharedFoldersManager, io_fixture.Home() + "/Music", i_files);
    const std::size_t items = StoredItems();
    io_fixture.EndRun();
    return items;
}

bool ReportStart(const QString& i_home)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", i_home);
    environment.insert("LK_WEB_URL", "http://127.0.0.1:1/");
    child.setProcessEnvironment(environment);
    const qint64 start = MonotonicNs();
    child.start(QCoreApplication::applicationFilePath(), {kStartArgument});
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        std::printf("  the start did not finish: %s\n", child.readAllStandardError().constData());
        return false;
    }
    long long made = 0, initialized = 0, painted = 0;
    std::size_t items = 0;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%lld %lld %lld %zu", &made, &initialized, &painted,
                    &items) != 4) {
        std::printf("  the start reported nothing\n");
        return false;
    }
    const double paintedMs = (painted - start) / 1e6;
    std::printf("  window painted %.0f ms after the process started (target <= 2000)%s: process and application "
                "%.0f ms, start-up with the load %.0f ms, first paint %.0f ms; %zu items in the store\n",
                paintedMs, paintedMs <= 2000 ? "" : " - OVER", (made - start) / 1e6, (initialized - made) / 1e6,
                (painted - initialized) / 1e6, items);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int i_argc, char** i_argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (i_argc > 1 && qstrcmp(i_argv[1], kStartArgument) == 0)
        return StartOnProfile(i_argc, i_argv);
    QApplication application(i_argc, i_argv);
    RestartFixture fixture;
    const int files = bench::QuickRun() ? 25000 : 250000;
    const std::size_t items = MakeProfile(fixture, files);
    std::printf("a profile sharing %d files, %zu items in the store when saved:\n", files, items);
    for (int start = 0; start < kStarts; ++start)
        if (!ReportStart(fixture.Home()))
            return 1;
    return 0;
}
