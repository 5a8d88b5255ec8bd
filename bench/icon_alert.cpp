// The heap through an hour of the event icon alert: the whole main window,
// logged in to a stand-in server, gets one private message while another
// window is active, and the alert's one-second timer is then fired 3 600
// times, each tick setting the chat icon or the normal icon on the
// application, the window and the tray. The heap in use and the resident
// size are sampled after the first ten minutes and at the end of the hour.
// The icons are rendered by the platform: run it under a real display
// server to see what the desktop's window icons cost, as in
//   QT_QPA_PLATFORM=xcb xvfb-run -a build/bench/bench_icon_alert
// LK_BENCH_QUICK=1 fires 120 ticks with the sample after 60, so that CI runs
// it briefly.

#include "QuickRun.h"
#include "Resident.h"

#include "app/MainWindow.h"
#include "store/TimerManager.h"
#include "support/MainWindowHarness.h"
#include "support/TimerTicks.h"
#include "support/Wire.h"
#include "ui_services/EventToolBar.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <climits>
#include <cstdio>

namespace {

const int kTicks = bench::QuickRun() ? 120 : 3600;
const int kWarmUpTicks = bench::QuickRun() ? 60 : 600;
const int kWaitMs = 10000;

struct Sample {
    long long m_heap = 0;
    long long m_resident = 0;
};

Sample Take()
{
    return {bench::HeapInUseBytes(), bench::ResidentBytes()};
}

double MiB(long long i_bytes)
{
    return double(i_bytes) / 1048576.0;
}

// Fires the alert's ticks from i_from to i_to, letting the platform take
// each icon change.
void Tick(QTimer& io_alert, int i_from, int i_to)
{
    for (int tick = i_from; tick < i_to; ++tick) {
        FireTimer(&io_alert);
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
    MainWindowHarness harness;
    if (!harness.Start() || !harness.LogIn()) {
        std::fprintf(stderr, "icon alert: the client did not log in\n");
        return 1;
    }
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    harness.m_fake.Send(harness.m_fake.SessionCount() - 1, 22,
                        Wire().U32(1).U32(1700000000).Str("carol").Str("ping").U8(1));
    QTimer& alert = eventToolBar->IconAlertTimer();
    if (!QTest::qWaitFor([&alert] { return alert.isActive(); }, kWaitMs)) {
        std::fprintf(stderr, "icon alert: the private message started no alert\n");
        return 1;
    }
    Tick(alert, 0, kWarmUpTicks);
    const Sample warm = Take();
    Tick(alert, kWarmUpTicks, kTicks);
    const Sample end = Take();
    const double perHour = 3600.0 / (kTicks - kWarmUpTicks);
    std::printf("icon alert on %s: %d one-second ticks, sampled after %d and %d, alert still on: %s\n",
                qPrintable(QGuiApplication::platformName()), kTicks, kWarmUpTicks, kTicks,
                alert.isActive() ? "yes" : "no");
    std::printf("heap in use %.2f -> %.2f MiB: %+.2f MiB per hour of alert (goal: flat)\n", MiB(warm.m_heap),
                MiB(end.m_heap), MiB(end.m_heap - warm.m_heap) * perHour);
    std::printf("resident %.1f -> %.1f MiB: %+.2f MiB per hour of alert\n", MiB(warm.m_resident),
                MiB(end.m_resident), MiB(end.m_resident - warm.m_resident) * perHour);
    return 0;
}
