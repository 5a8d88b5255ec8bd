// Forwarding in the distributed search tree: search requests relayed by the
// server, answered and passed on to 200 children over loopback sockets,
// against a baseline that writes the same ready-made frame to the same
// sockets. Both drain the sockets to the children after every batch, so the
// figures include delivery. At the end it prints the searches forwarded per
// second, the ratio to the baseline, and whether every child received
// exactly one frame per search (no byte more). The manager accepts at most
// 100 children itself; the other 100 are entered in the store the way it
// enters a child. LK_BENCH_QUICK=1 runs briefly.

#include "QuickRun.h"
#include "peers/DNetItems.h"
#include "peers/DNetManager.h"
#include "server/Server.h"
#include "store/MemStream.h"
#include "store/Settings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kChildren = 200;
constexpr int kBatch = 16;

bool Quick()
{
    return bench::QuickRun();
}

QByteArray SearchBody()
{
    MemStream body;
    body.Write(quint8(DNetManager::DNET_SEARCH));
    body.Write(quint32(49));
    body.Write(QString("searcher_user"));
    body.Write(quint32(123456));
    body.Write(QString("some artist some album flac"));
    return QByteArray(body.GetBuffer(), body.GetBufferLength());
}

// The client side of the tree: a manager with 200 children whose far ends
// read and count everything they receive.
class Tree {
public:
    Tree()
    {
        d.Reset();
        Settings::DeclareTypes();
        Server::CreateData();
        Settings::Set("username", "bench");
        mp_server = std::make_unique<Server>();
        mp_manager = std::make_unique<DNetManager>(*mp_server, nullptr);
        m_listener.listen(QHostAddress::LocalHost, 0);
        for (int n = 0; n < kChildren; ++n)
            AddChild(n);
    }

    ~Tree()
    {
        m_remotes.clear();
        mp_manager.reset();
        mp_server.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        d.Reset();
    }

    // Runs the event loop until every child has read all it was sent.
    void Drain(qint64 i_expectedPerChild)
    {
        for (;;) {
            bool done = true;
            for (const auto& remote : m_remotes)
                done = done && m_received[remote.get()] >= i_expectedPerChild;
            if (done)
                return;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    std::vector<QTcpSocket*> OurEnds() const
    {
        std::vector<QTcpSocket*> ends;
        for (const Item& child : g("dnet_child"))
            ends.push_back(DNetItems::SocketOf(child));
        return ends;
    }

    qint64 MinReceived() const
    {
        qint64 least = -1;
        for (const auto& entry : m_received)
            least = least < 0 ? entry.second : std::min(least, entry.second);
        return least;
    }
    qint64 MaxReceived() const
    {
        qint64 most = 0;
        for (const auto& entry : m_received)
            most = std::max(most, entry.second);
        return most;
    }
    void ResetCounts()
    {
        for (auto& entry : m_received)
            entry.second = 0;
    }

    DNetManager& Manager() { return *mp_manager; }

private:
    void AddChild(int i_number)
    {
        auto remote = std::make_unique<QTcpSocket>();
        remote->connectToHost(QHostAddress::LocalHost, m_listener.serverPort());
        remote->waitForConnected(5000);
        if (!m_listener.hasPendingConnections())
            m_listener.waitForNewConnection(5000);
        QTcpSocket* ours = m_listener.nextPendingConnection();
        ours->setParent(nullptr);
        QTcpSocket* far = remote.get();
        m_received[far] = 0;
        QObject::connect(far, &QTcpSocket::readyRead, [this, far] { m_received[far] += far->readAll().size(); });
        m_remotes.push_back(std::move(remote));
        const QString name = QString("child%1").arg(i_number);
        // The manager refuses children beyond its cap; the rest are recorded
        // in the store as it records a child, which is all forwarding reads.
        if (i_number < DNetManager::kMaxChildren)
            mp_manager->OnDNetConnectionRequested(name, ours);
        else
            d.GetType("dnet_child")->GetItem(Value(ours)).Connect(DNetItems::User(name));
    }

    std::unique_ptr<Server> mp_server;
    std::unique_ptr<DNetManager> mp_manager;
    QTcpServer m_listener;
    std::vector<std::unique_ptr<QTcpSocket>> m_remotes;
    std::map<QTcpSocket*, qint64> m_received;
};

Tree* tree = nullptr;
bool exactDelivery = true;

void BM_ForwardRelayedSearch(benchmark::State& io_state)
{
    const QByteArray body = SearchBody();
    const qint64 frameSize = 4 + body.size();
    tree->ResetCounts();
    qint64 searches = 0;
    for (auto _ : io_state) {
        MemStream message;
        message.WriteBuffer(body.constData(), static_cast<unsigned long>(body.size()));
        tree->Manager().HandleMessage(nullptr, message);
        if (++searches % kBatch == 0)
            tree->Drain(searches * frameSize);
    }
    tree->Drain(searches * frameSize);
    exactDelivery = exactDelivery && tree->MinReceived() == searches * frameSize &&
                    tree->MaxReceived() == searches * frameSize;
    io_state.SetItemsProcessed(searches);
}

void BM_RawSocketWrite(benchmark::State& io_state)
{
    const QByteArray body = SearchBody();
    QByteArray frame(4, Qt::Uninitialized);
    qToLittleEndian(quint32(body.size()), frame.data());
    frame += body;
    const std::vector<QTcpSocket*> ends = tree->OurEnds();
    tree->ResetCounts();
    qint64 searches = 0;
    for (auto _ : io_state) {
        for (QTcpSocket* end : ends)
            end->write(frame);
        if (++searches % kBatch == 0)
            tree->Drain(searches * frame.size());
    }
    tree->Drain(searches * frame.size());
    io_state.SetItemsProcessed(searches);
}

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& i_runs) override
    {
        ConsoleReporter::ReportRuns(i_runs);
        for (const Run& run : i_runs) {
            const auto found = run.counters.find("items_per_second");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && found != run.counters.end())
                m_rates[run.run_name.function_name] = found->second.value;
        }
    }
    double Rate(const std::string& i_name) const
    {
        const auto found = m_rates.find(i_name);
        return found == m_rates.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const double minTime = Quick() ? 0.05 : 1.0;
    benchmark::RegisterBenchmark("BM_RawSocketWrite", BM_RawSocketWrite)->MinTime(minTime)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ForwardRelayedSearch", BM_ForwardRelayedSearch)->MinTime(minTime)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Tree children;
    tree = &children;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    tree = nullptr;

    const double forwarded = reporter.Rate("BM_ForwardRelayedSearch");
    const double raw = reporter.Rate("BM_RawSocketWrite");
    std::printf("children %d, frame %d bytes\n", kChildren, 4 + int(SearchBody().size()));
    std::printf("searches forwarded per second: %.0f\n", forwarded);
    std::printf("forwarding / raw socket writes of the same frame: %.2f\n", raw > 0 ? forwarded / raw : 0.0);
    std::printf("every child got exactly one frame per search: %s\n", exactDelivery ? "yes" : "NO");
    return exactDelivery ? 0 : 1;
}
