// A burst of room lines into a shown room window, as a busy room or a flood
// sends them, each figure beside its baseline of the same run:
// - 2 000 lines with markup, links and some long lines, written by a
//   stand-in server in one write and read by the server connection's own
//   socket: the longest event-loop turn while they are handled (the longest
//   gap between two runs of a zero-interval probe timer, which stands for
//   the user's input), the total time until the last line shows, and whether
//   every line was shown and logged, in order;
// - the time of a line appended to the room view held at its size cap,
//   against the same line appended to a bare text view without a cap.
// LK_BENCH_QUICK=1 sends 300 lines, so that CI runs it briefly.

#include "ChatViewLines.h"
#include "AttachedServer.h"
#include "QuickRun.h"
#include "RoomsStore.h"
#include "WidgetMain.h"
#include "server/Server.h"
#include "store/GeneralFunctions.h"
#include "store/Settings.h"
#include "views/rooms/ChatLine.h"
#include "views/rooms/ChatLog.h"
#include "views/rooms/RoomForm.h"
#include "views/rooms/RoomsForm.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>


namespace {

const int kLines = bench::QuickRun() ? 300 : 2000;
// Lines appended to the view at its cap, and to the bare view.
const int kCapLines = bench::QuickRun() ? 200 : 1000;
const char* const kRoom = "lobby";

// Markup that must show literally, two links, and every fifth line long.
QString LineText(int i_n)
{
    QString text = QString("line %1 <b>bold?</b> & \"quoted\"  spaced http://example.org/page/%1?a=1&b=2 "
                           "and https://x.example/%1")
                       .arg(i_n);
    if (i_n % 5 == 0)
        text += " " + QString(1500, QChar('a' + i_n % 26));
    return text;
}

QString Sender(int i_n)
{
    return i_n % 7 == 0 ? "me" : QString("user%1").arg(i_n % 40);
}

void WriteString(QByteArray& io_bytes, const QString& i_text)
{
    const QByteArray utf8 = i_text.toUtf8();
    char length[4];
    qToLittleEndian(quint32(utf8.size()), length);
    io_bytes.append(length, 4);
    io_bytes += utf8;
}

// A room line (13) as the server frames it.
QByteArray RoomLineFrame(const QString& i_room, const QString& i_user, const QString& i_text)
{
    QByteArray body;
    char code[4];
    qToLittleEndian(quint32(13), code);
    body.append(code, 4);
    WriteString(body, i_room);
    WriteString(body, i_user);
    WriteString(body, i_text);
    QByteArray frame(4, Qt::Uninitialized);
    qToLittleEndian(quint32(body.size()), frame.data());
    return frame + body;
}

// A store as the main window prepares it for a room window, a server
// connection that is not yet attached, and the Rooms tab initialised.
struct RoomGround {
    RoomGround()
    {
        qputenv("HOME", m_home.path().toUtf8());
        bench::PrepareRoomsStore();
        // Where a shown chat log viewer is bound, which the log writer asks.
        d.NewType("chat_log_form", Primary, false, true)->RelateToType(d.GetType("room"), One, One, false);
        mp_server = std::make_unique<Server>();
        bench::SetChatSettings();
        mp_rooms = std::make_unique<RoomsForm>();
        mp_rooms->Init();
    }
    ~RoomGround()
    {
        mp_rooms.reset();
        mp_server.reset();
    }

    QTemporaryDir m_home;
    std::unique_ptr<Server> mp_server;
    std::unique_ptr<RoomsForm> mp_rooms;
};

struct BurstFigures {
    double m_totalMs = 0, m_longestTurnMs = 0;
    int m_turns = 0;
    bool m_allShownInOrder = false, m_allLoggedInOrder = false;
};
BurstFigures burst;
double capMean = 0, capMeanNoCut = 0, bareMean = 0;
size_t capCuts = 0;

// The lines the view holds must be the last ones sent, in order, up to the
// last line; the view's cap has cut the earlier ones.
bool ShownInOrder(QTextBrowser* ip_view)
{
    int expected = -1;
    for (QTextBlock block = ip_view->document()->begin(); block.isValid(); block = block.next()) {
        // Runs of spaces show as a space and a no-break space.
        const QString text = block.text().replace(QChar::Nbsp, QChar(' '));
        const int at = text.indexOf("] line ");
        if (at < 0)
            return false;
        const int n = text.mid(at + 7).section(' ', 0, 0).toInt();
        if (expected >= 0 && n != expected)
            return false;
        if (!text.endsWith(LineText(n)))
            return false;
        expected = n + 1;
    }
    return expected == kLines;
}

bool LoggedInOrder()
{
    QFile log(ChatLog::FilePath(ChatLog::Kind::Room, kRoom));
    if (!log.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = log.readAll().split('\n');
    if (lines.size() != kLines + 1)
        return false;
    for (int n = 0; n < kLines; ++n) {
        if (!lines[n].endsWith(("[" + Sender(n) + "] " + LineText(n)).toUtf8()))
            return false;
    }
    return true;
}

void BM_BurstOfRoomLines(benchmark::State& io_state)
{
    QByteArray frames;
    for (int n = 0; n < kLines; ++n)
        frames += RoomLineFrame(kRoom, Sender(n), LineText(n));
    for (auto _ : io_state) {
        RoomGround ground;
        Settings::Set("log_room_chat", "yes");
        QTcpServer standIn;
        standIn.listen(QHostAddress::LocalHost);
        if (!ServerTestAccess::Attach(*ground.mp_server, standIn.serverPort()) ||
            !standIn.waitForNewConnection(10000)) {
            io_state.SkipWithError("the stand-in server was not reached");
            return;
        }
        QTcpSocket* peer = standIn.nextPendingConnection();
        RoomForm window(kRoom, nullptr);
        window.resize(800, 600);
        window.show();
        auto* view = window.findChild<QTextBrowser*>("chatView");
        QCoreApplication::processEvents();

        QEventLoop loop;
        int handled = 0;
        QObject::connect(gp_server, &Server::RoomChat, &loop, [&] {
            if (++handled == kLines)
                QTimer::singleShot(0, &loop, &QEventLoop::quit);
        });
        QElapsedTimer clock;
        qint64 lastProbe = 0, longest = 0;
        int turns = 0;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - lastProbe);
            lastProbe = now;
            ++turns;
        });
        clock.start();
        probe.start();
        peer->write(frames);
        peer->flush();
        loop.exec();
        burst.m_totalMs = clock.nsecsElapsed() / 1e6;
        // What the last lines left for the next turns: layout and painting.
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        probe.stop();
        burst.m_longestTurnMs = longest / 1e6;
        burst.m_turns = turns;
        burst.m_allShownInOrder = handled == kLines && ShownInOrder(view);
        burst.m_allLoggedInOrder = LoggedInOrder();
        if (!burst.m_allShownInOrder || !burst.m_allLoggedInOrder)
            io_state.SkipWithError("a line was lost or out of order");
        io_state.SetIterationTime(burst.m_totalMs / 1e3);
        delete peer;
    }
    io_state.SetItemsProcessed(io_state.iterations() * kLines);
}

// The same lines, not logged, into a room view brought to its cap first;
// the mean of the lines after that, with the cuts among them and without.
void BM_LineAtTheCap(benchmark::State& io_state)
{
    for (auto _ : io_state) {
        RoomGround ground;
        Settings::Set("log_room_chat", "no");
        RoomForm window(kRoom, nullptr);
        window.resize(800, 600);
        window.show();
        auto* view = window.findChild<QTextBrowser*>("chatView");
        int n = 0;
        while (view->toHtml().length() <= 250000) {
            emit gp_server->RoomChat(kRoom, Sender(n), LineText(n));
            ++n;
        }
        QCoreApplication::processEvents();
        const bench::LineFigures figures = bench::RunLines(view, kCapLines, [&](int i_n) {
            emit gp_server->RoomChat(kRoom, Sender(n + i_n), LineText(n + i_n));
        });
        capMean = figures.m_mean;
        capCuts = figures.m_cuts;
        capMeanNoCut = (figures.m_total - figures.m_cutMean * double(figures.m_cuts)) /
                       double(kCapLines - int(figures.m_cuts));
        io_state.SetIterationTime(figures.m_total);
    }
    io_state.SetItemsProcessed(io_state.iterations() * kCapLines);
}

// The same lines as the room view renders them, appended to a bare shown
// text view that has no cap.
void BM_BareAppendBaseline(benchmark::State& io_state)
{
    RoomGround ground;
    for (auto _ : io_state) {
        QTextBrowser view;
        view.resize(800, 600);
        view.show();
        const bench::Stopwatch watch;
        for (int n = 0; n < kCapLines; ++n) {
            ChatLine::AppendHtml(&view, ConvertLinks(ChatLine::ChatHtml(Sender(n), LineText(n), QDateTime::currentDateTime())));
            QCoreApplication::processEvents();
        }
        const double total = watch.WallSeconds();
        bareMean = total / kCapLines;
        io_state.SetIterationTime(total);
    }
    io_state.SetItemsProcessed(io_state.iterations() * kCapLines);
}

BENCHMARK(BM_BurstOfRoomLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LineAtTheCap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareAppendBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void Report()
{
    std::printf("burst of %d room lines in one write: total %.0f ms, longest event-loop turn %.1f ms "
                "(goal <= 50) over %d turns; every line shown in order: %s; logged in order: %s\n",
                kLines, burst.m_totalMs, burst.m_longestTurnMs, burst.m_turns,
                burst.m_allShownInOrder ? "yes" : "NO", burst.m_allLoggedInOrder ? "yes" : "NO");
    std::printf("a line at the cap: mean %.3f ms (%zu cuts among %d lines; %.3f ms without them); "
                "bare append %.3f ms; ratio %.2f (goal <= 2), without cuts %.2f\n",
                capMean * 1e3, capCuts, kCapLines, capMeanNoCut * 1e3, bareMean * 1e3,
                bareMean > 0 ? capMean / bareMean : 0.0, bareMean > 0 ? capMeanNoCut / bareMean : 0.0);
}

} // namespace

int main(int i_argc, char** i_argv)
{
    return bench::RunWidgetBenchmarks(i_argc, i_argv, Report);
}
