// The private chats and the chat log viewer under load, each against a
// baseline of the same run:
// - a chat log of 20 MB opened in the viewer, until it is shown; baseline:
//   QPlainTextEdit::setPlainText of the same text, already in memory, shown
//   in a view of the same size.
// - search steps in that log, for a word found only in its first and last
//   lines, so that every step and every button check crosses the whole log:
//   typing the word, a step forward to the last line and a step back.
// - 10 000 lines of 200 characters received in one private chat window,
//   which reaches its size cap and is cut again and again, each line logged:
//   mean, 99th percentile and worst time per line, the cuts, and the heap
//   held over the last 5 000 lines; baseline: the same lines appended to a
//   bare text view without a cap.
// LK_BENCH_QUICK=1 takes a log of 500 kB and 300 lines so that CI runs it
// briefly (in the sanitizer build a line costs tens of milliseconds).

#include "ChatViewLines.h"
#include "QuickRun.h"
#include "WidgetMain.h"
#include "app/SettingsSchema.h"
#include "server/Server.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "views/rooms/ChatForm.h"
#include "views/rooms/ChatLogForm.h"
#include "views/rooms/ChatsForm.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

class ServerTestAccess {
public:
    static void SetState(Server& io_server, int i_state) { io_server.m_state = i_state; }
};

namespace {

using bench::Timed;
using bench::WordLine;

const int kLogBytes = bench::QuickRun() ? 500 * 1000 : 20 * 1000 * 1000;
const int kLines = bench::QuickRun() ? bench::kQuickChatLines : 10000;
const char* const kNeedle = "needle";
// The viewer's size in its form.
const int kViewerWidth = 463, kViewerHeight = 354;

// A store as the main window prepares it for the chat views, in a home
// folder of its own, with a logged-in server that has no socket and the
// Chat tab initialised.
struct ChatsGround {
    ChatsGround()
    {
        qputenv("HOME", m_home.path().toUtf8());
        d.Reset();
        Settings::DeclareTypes();
        Server::CreateData();
        mp_saver = std::make_unique<DataSaver>();
        SettingsSchema::DeclareTypes();
        SettingsSchema::WriteFirstDefaults();
        SettingsSchema::WriteColorDefaults(QPalette());
        SettingsSchema::DeclareChatLogType();
        Settings::Set("username", "me");
        Settings::Set("log_private_chat", "yes");
        mp_server = std::make_unique<Server>();
        ServerTestAccess::SetState(*mp_server, Server::StateLoggedIn);
        mp_chats = std::make_unique<ChatsForm>();
        mp_chats->Init();
    }
    ~ChatsGround()
    {
        mp_chats.reset();
        mp_server.reset();
        mp_saver.reset();
        d.Reset();
    }
    QTemporaryDir m_home;
    std::unique_ptr<DataSaver> mp_saver;
    std::unique_ptr<Server> mp_server;
    std::unique_ptr<ChatsForm> mp_chats;
};

struct Figures {
    bench::Timed m_open, m_setPlainText;
    bench::Timed m_typed, m_forward, m_back;
    bool m_stepsFound = false;
    int m_logLines = 0;
    bench::LineFigures m_lines;
    double m_bareMean = 0;
};
Figures figures;

// Log entries as the chat windows write them, up to i_bytes, with the
// needle in the first and the last line only.
QByteArray LogText(int i_bytes)
{
    QByteArray text;
    text.reserve(i_bytes + 512);
    int n = 0;
    while (text.size() < i_bytes) {
        text += "[Dec 17 1:23:45 pm][someone] " + WordLine(n++).toUtf8();
        if (n == 1)
            text += QByteArray(" ") + kNeedle;
        text += '\n';
    }
    text += QByteArray("[Dec 17 1:23:46 pm][someone] last ") + kNeedle + '\n';
    figures.m_logLines = n + 1;
    return text;
}

// Sets the text, shows the view and lets it paint.
template <class Show>
bench::Timed TimeShown(QWidget& io_widget, Show&& i_show)
{
    io_widget.resize(kViewerWidth, kViewerHeight);
    const bench::Stopwatch watch;
    i_show();
    io_widget.show();
    QCoreApplication::processEvents();
    return bench::Elapsed(watch);
}

template <class Step>
bench::Timed TimeStep(Step&& i_step)
{
    const bench::Stopwatch watch;
    i_step();
    QCoreApplication::processEvents();
    return bench::Elapsed(watch);
}

void BM_OpenChatLog(benchmark::State& io_state)
{
    ChatsGround ground;
    const QByteArray bytes = LogText(kLogBytes);
    const QString path = ground.m_home.filePath("big.log");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        io_state.SkipWithError("the log could not be written");
    file.close();
    QString text = QString::fromUtf8(bytes);
    text.chop(1);
    for (auto _ : io_state) {
        {
            QPlainTextEdit bare;
            figures.m_setPlainText = TimeShown(bare, [&] { bare.setPlainText(text); });
        }
        // The viewer goes before its frame.
        QWidget frame;
        std::unique_ptr<ChatLogForm> viewer;
        figures.m_open = TimeShown(frame, [&] {
            viewer = std::make_unique<ChatLogForm>(path, &frame);
            viewer->resize(kViewerWidth, kViewerHeight);
        });
        if (viewer->findChild<QPlainTextEdit*>("logEdit")->blockCount() != figures.m_logLines)
            io_state.SkipWithError("not every line is shown");
        io_state.SetIterationTime(figures.m_open.m_wall);

        auto* search = viewer->findChild<QLineEdit*>("searchEdit");
        auto* forward = viewer->findChild<QPushButton*>("searchForwardButton");
        auto* back = viewer->findChild<QPushButton*>("searchBackButton");
        figures.m_typed = TimeStep([&] { search->setText(kNeedle); });
        const bool forwardOffered = forward->isEnabled();
        figures.m_forward = TimeStep([&] { forward->click(); });
        const bool backOffered = back->isEnabled() && !forward->isEnabled();
        figures.m_back = TimeStep([&] { back->click(); });
        figures.m_stepsFound = forwardOffered && backOffered && forward->isEnabled() && !back->isEnabled();
        if (!figures.m_stepsFound)
            io_state.SkipWithError("the steps did not reach both matches");
    }
}

void BM_PrivateChatLines(benchmark::State& io_state)
{
    for (auto _ : io_state) {
        ChatsGround ground;
        ChatForm* window = ground.mp_chats->GetChatForm("partner");
        ground.mp_chats->resize(800, 600);
        ground.mp_chats->show();
        // Each line as the main window passes a received one on.
        figures.m_lines = bench::RunLines(window->findChild<QTextBrowser*>("chatView"), kLines, [&](int n) {
            const QString sender = n % 7 == 0 ? "me" : "partner";
            ground.mp_chats->GetChatForm("partner")->AddChat(sender, WordLine(n));
        });
        io_state.SetIterationTime(figures.m_lines.m_total);
    }
    io_state.SetItemsProcessed(io_state.iterations() * kLines);
}

void BM_BareViewBaseline(benchmark::State& io_state)
{
    bench::BareViewBenchmark(io_state, kLines, figures.m_bareMean);
}

BENCHMARK(BM_OpenChatLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareViewBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PrivateChatLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWidgetBenchmarks(argc, argv, [] {
        const Timed& open = figures.m_open;
        const Timed& bare = figures.m_setPlainText;
        std::printf("\nchat log of %.1f MB (%d lines): shown in %.0f ms (CPU %.0f ms) (goal: <= 2x); "
                    "setPlainText of the same text %.0f ms (CPU %.0f ms), ratio %.2f (CPU %.2f)\n",
                    kLogBytes / 1e6, figures.m_logLines, open.m_wall * 1e3, open.m_cpu * 1e3, bare.m_wall * 1e3,
                    bare.m_cpu * 1e3, bare.m_wall > 0 ? open.m_wall / bare.m_wall : 0.0,
                    bare.m_cpu > 0 ? open.m_cpu / bare.m_cpu : 0.0);
        std::printf("search in it (goal: < 300 ms a step), wall/CPU ms: typed %.0f/%.0f, forward to the last "
                    "line %.0f/%.0f, back to the first %.0f/%.0f%s\n",
                    figures.m_typed.m_wall * 1e3, figures.m_typed.m_cpu * 1e3, figures.m_forward.m_wall * 1e3,
                    figures.m_forward.m_cpu * 1e3, figures.m_back.m_wall * 1e3, figures.m_back.m_cpu * 1e3,
                    figures.m_stepsFound ? "" : " (the steps did not reach both matches)");
        bench::PrintLineFigures("private chat lines", kLines, figures.m_lines, figures.m_bareMean);
    });
}
