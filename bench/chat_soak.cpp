// A long chat session in the whole main window, to see whether memory stays
// flat: a stand-in server, logged in, sends room lines to two joined rooms
// and private messages, from names that keep changing as on a busy network
// (a speaker joins the room before speaking and leaves some lines later; a
// private partner writes a few lines and is replaced), with chat logging on,
// the filter word of one room line in fifty, the event tool bar raising a
// button per chat window, and the user closing every private tab once an
// hour as the tabs pile up. The injected clock moves 100 ms per line (36 000
// lines an hour), the half-minute and five-minute timers fire when their
// time has come (the five-minute one runs the store's clean-up), and the
// heap in use and the resident memory are sampled after the warm-up and at
// the end. Reported: growth per 100 000 lines and per simulated hour
// between the two samples, and the store's types whose item counts grew.
// LK_BENCH_QUICK=1 sends 3 000 lines with the sample after 1 000, so that CI
// runs it briefly.

#include "QuickRun.h"
#include "Resident.h"

#include "app/MainWindow.h"
#include "server/Server.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/FakeClock.h"
#include "support/MainWindowHarness.h"
#include "support/TimerTicks.h"
#include "support/Wire.h"
#include "views/rooms/ChatsForm.h"
#include "views/rooms/FilterWordsDialog.h"

#include <QApplication>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <climits>
#include <cstdio>
#include <map>
#include <string>

namespace {

const int kLines = bench::QuickRun() ? 3000 : 200000;
const int kWarmUpLines = bench::QuickRun() ? 1000 : 20000;
// Lines sent before the client is waited for.
const int kBatch = 500;
const int kLineMs = 100;
const int kLinesPerHour = 3600 * 1000 / kLineMs;
// One line in this many is a private message.
const int kPrivateEvery = 5;
// A room's speakers: how many speak at a time, and how often one is replaced.
const int kSpeakers = 100;
const int kNewSpeakerEvery = 20;
// Private partners: how many write at a time, and how often one is replaced.
const int kPartners = 10;
const int kNewPartnerEvery = 50;
const char* const kRooms[] = {"lobby", "music"};
const int kWaitMs = 60000;
const char* const kMarkerRoom = "no such room";
const char* const kFilterWord = "spoiler";

struct Sample {
    long long m_heap = 0;
    long long m_resident = 0;
    std::map<std::string, size_t> m_items;
};

Sample Take()
{
    Sample sample;
    sample.m_heap = bench::HeapInUseBytes();
    sample.m_resident = bench::ResidentBytes();
    Data::TypeMap types;
    d.GetTypes(types);
    for (const auto& type : types)
        sample.m_items[type.first] = type.second->ItemCount();
    sample.m_items["(path registrations)"] = d.PathRegistrationCount();
    return sample;
}

QString Speaker(int i_line)
{
    // A window of kSpeakers names that moves on by one every kNewSpeakerEvery lines.
    const int first = i_line / kNewSpeakerEvery;
    return QString("speaker%1").arg(first + (i_line * 7919) % kSpeakers);
}

QString Partner(int i_line)
{
    const int first = i_line / kNewPartnerEvery;
    return QString("partner%1").arg(first + (i_line * 31) % kPartners);
}

QString Text(int i_line)
{
    QString text = QString("line %1 with a link http://example.org/%1 & <markup> and some words").arg(i_line);
    if (i_line % 50 == 0)
        text += QString(" ") + kFilterWord;
    if (i_line % 11 == 0)
        text += " " + QString(300, QChar('a' + i_line % 26));
    return text;
}

class Soak {
public:
    bool Start()
    {
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        if (!m_harness.Start() || !m_harness.LogIn())
            return false;
        Settings::Set("log_room_chat", "yes");
        Settings::Set("log_private_chat", "yes");
        Settings::Set("show_event_buttons", "yes");
        Settings::Set("chat_timestamps", "per_message_short");
        d.GetType("filter_word")->GetItem(Value(kFilterWord));
        QObject::connect(gp_server, &Server::RoomChat, [this](const QString& i_room) {
            if (i_room == QLatin1String(kMarkerRoom))
                ++m_markers;
        });
        for (const char* room : kRooms)
            Send(14, Wire().Str(room).U32(0).U32(0).U32(0).U32(0).U32(0));
        return Wait();
    }

    // Sends lines [i_from, i_to) in batches, each waited for.
    bool Run(int i_from, int i_to)
    {
        for (int line = i_from; line < i_to; ++line) {
            SendLine(line);
            m_clock.AdvanceMSecs(kLineMs);
            if ((line + 1) % kBatch == 0 && !Wait())
                return false;
            Tick(line);
        }
        return Wait();
    }

private:
    void Send(quint32 i_code, const QByteArray& i_fields)
    {
        m_harness.m_fake.Send(m_harness.m_fake.SessionCount() - 1, i_code, i_fields);
    }

    void SendLine(int i_line)
    {
        // A new speaker joins both rooms; the one who dropped out of the window leaves them.
        if (i_line % kNewSpeakerEvery == 0) {
            const QString joining = QString("speaker%1").arg(i_line / kNewSpeakerEvery + kSpeakers - 1);
            const QString leaving = QString("speaker%1").arg(i_line / kNewSpeakerEvery - 1);
            for (const char* room : kRooms) {
                Send(16, Wire().Str(room).Str(joining).I32(1).Stats(1000, 100).I32(1).Str("NL"));
                Send(17, Wire().Str(room).Str(leaving));
            }
        }
        if (i_line % kPrivateEvery == 0)
            Send(22, Wire().U32(quint32(i_line)).U32(1700000000).Str(Partner(i_line)).Str(Text(i_line)).U8(1));
        else
            Send(13, Wire().Str(kRooms[i_line % 2]).Str(Speaker(i_line)).Str(Text(i_line)));
    }

    // A line to a room no window shows, and the event loop run until the
    // client has relayed it: everything sent before has been handled.
    bool Wait()
    {
        const int expected = ++m_sentMarkers;
        Send(13, Wire().Str(kMarkerRoom).Str("marker").Str("marker"));
        QElapsedTimer waited;
        waited.start();
        while (m_markers < expected && waited.elapsed() < kWaitMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const bool handled = m_markers >= expected;
        QCoreApplication::processEvents();
        // The stand-in server's own record of what the client sent.
        m_harness.m_fake.ClearFrames();
        return handled;
    }

    void Tick(int i_line)
    {
        const long long elapsedMs = static_cast<long long>(i_line + 1) * kLineMs;
        if (elapsedMs % 30000 == 0)
            FireTimer(TimerManager::Obj()->everyHalfMinute);
        if (elapsedMs % 300000 == 0)
            FireTimer(TimerManager::Obj()->everyFiveMinutes);
        if (elapsedMs % 3600000 == 0)
            CloseChatTabs();
    }

    void CloseChatTabs()
    {
        auto* tabs = chatsForm->findChild<QTabWidget*>("chatTabControl");
        while (tabs->count() > 0)
            emit tabs->tabCloseRequested(0);
        QCoreApplication::processEvents();
    }

    FakeClock m_clock;
    MainWindowHarness m_harness;
    int m_markers = 0;
    int m_sentMarkers = 0;
};

void PrintGrowth(const Sample& i_warm, const Sample& i_end)
{
    const double lines = kLines - kWarmUpLines;
    const auto per = [&](long long i_bytes, double i_lines) { return double(i_bytes) / lines * i_lines / 1048576.0; };
    const long long heap = i_end.m_heap - i_warm.m_heap;
    const long long resident = i_end.m_resident - i_warm.m_resident;
    std::printf("chat soak: %d lines (%.1f simulated hours at %d lines an hour), sampled after %d and %d\n", kLines,
                double(kLines) / kLinesPerHour, kLinesPerHour, kWarmUpLines, kLines);
    std::printf("heap in use %.1f -> %.1f MiB: %+.2f MiB per 100 000 lines, %+.2f MiB per simulated hour\n",
                i_warm.m_heap / 1048576.0, i_end.m_heap / 1048576.0, per(heap, 100000), per(heap, kLinesPerHour));
    std::printf("resident %.1f -> %.1f MiB: %+.2f MiB per 100 000 lines, %+.2f MiB per simulated hour\n",
                i_warm.m_resident / 1048576.0, i_end.m_resident / 1048576.0, per(resident, 100000),
                per(resident, kLinesPerHour));
    for (const auto& type : i_end.m_items) {
        const auto before = i_warm.m_items.find(type.first);
        const size_t was = before == i_warm.m_items.end() ? 0 : before->second;
        if (type.second > was)
            std::printf("  grew: %s %zu -> %zu\n", type.first.c_str(), was, type.second);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Soak soak;
    if (!soak.Start() || !soak.Run(0, kWarmUpLines)) {
        std::fprintf(stderr, "chat soak: the client did not take the warm-up lines\n");
        return 1;
    }
    const Sample warm = Take();
    if (!soak.Run(kWarmUpLines, kLines)) {
        std::fprintf(stderr, "chat soak: the client did not take the lines\n");
        return 1;
    }
    PrintGrowth(warm, Take());
    return 0;
}
