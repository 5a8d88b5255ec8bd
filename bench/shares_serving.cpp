// Serving the own shares, over a merged share of 1 000 000 files
// (LK_BENCH_QUICK=1: 50 000): search answers for four kinds of query (a rare
// word, a common word past the candidate limit, both together, three words),
// p50 and p99 over 10 000 queries against one linear scan of every name in
// the same run; and the share list of 100 000 files (quick: 20 000) built,
// written and compressed, with its compressed bytes per file and the file
// count at which a list passes the peers' frame limit.

#include "QuickRun.h"
#include "ShareMerge.h"
#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A word only a few files hold, in a share of its own.
void MergeWithRareWord(SharedFoldersManager& io_manager, const QString& i_root, int i_files)
{
    ScannedFileList& rare = io_manager.Scanner().ScannedFolders()[i_root][i_root + "/Quiet Hours/Rare"];
    for (int file = 0; file < 5; ++file)
        rare.push_back({QString("Zephyrine Quiet Hours %1.ogg").arg(QChar('a' + file)), 1000});
    bench::MergePublicShare(io_manager, i_root, i_files);
}

// What a search would cost without the index: every path tested for every word.
double LinearScanMs(const QStringList& i_words)
{
    QElapsedTimer timer;
    timer.start();
    int found = 0;
    for (const Item& file : d.GetType("shared_file")->GetItems()) {
        const QString path = (file["shared_file_folder"].AsString() + "/" + file["shared_file_name"].AsString()).toLower();
        found += std::all_of(i_words.begin(), i_words.end(), [&](const QString& w) { return path.contains(w); });
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("  linear scan for \"%s\": %.1f ms (%d paths hold the words)\n", qPrintable(i_words.join(' ')), ms, found);
    return ms;
}

void Searches(SharedFoldersManager& io_manager)
{
    const QStringList queries = {"zephyrine", "quiet", "zephyrine quiet", "zephyrine quiet hours"};
    const int rounds = (bench::QuickRun() ? 400 : 10000) / queries.size();
    for (const QString& query : queries) {
        const double linear = LinearScanMs(query.split(' '));
        std::vector<double> us;
        bool answered = false;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            answered = io_manager.ProcessSearch("bob", quint32(round), query);
            us.push_back(timer.nsecsElapsed() / 1e3);
        }
        std::sort(us.begin(), us.end());
        const double p50 = us[us.size() / 2];
        const double p99 = us[us.size() * 99 / 100];
        std::printf("search \"%s\" (%s): p50 %.1f us, p99 %.1f us; linear scan / p99 = %.0fx (target >= 1000x)\n",
                    qPrintable(query), answered ? "answered" : "not answered", p50, p99, linear * 1000 / p99);
    }
}

void ShareList(SharedFoldersManager& io_manager)
{
    const qint64 files = d.GetType("shared_file")->ItemCount();
    QElapsedTimer timer;
    timer.start();
    const MemStream message = io_manager.GetSharedFilesMessage("bob");
    const double syncMs = timer.nsecsElapsed() / 1e6;
    // As a peer's request is answered: gathered on this thread, packed on
    // the packer's.
    bool packed = false;
    timer.restart();
    io_manager.RequestSharedFilesMessage("bob", [&](const MemStream&) { packed = true; });
    const double guiMs = timer.nsecsElapsed() / 1e6;
    while (!packed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double totalMs = timer.nsecsElapsed() / 1e6;
    const double perFile = double(message.GetBufferLength()) / double(files);
    std::printf("share list of %lld files: %.0f ms on the GUI thread and %.0f ms until packed (target: 200 ms on the "
                "GUI thread; all on it: %.0f ms), %d bytes compressed, %.1f bytes per file; the frame limit of %u "
                "bytes is passed at about %.0f files\n",
                (long long)files, guiMs, totalMs, syncMs, message.GetBufferLength(), perFile,
                PeerMessenger::kMaxFrameLength, PeerMessenger::kMaxFrameLength / perFile);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Settings::DeclareTypes();
    Server::CreateData();
    auto* manager = new SharedFoldersManager(nullptr);
    Settings::Set("username", "me");
    MergeWithRareWord(*manager, "/srv/list", bench::QuickRun() ? 1000 : 100000);
    ShareList(*manager);
    MergeWithRareWord(*manager, "/srv/share", bench::QuickRun() ? 2000 : 1000000);
    std::printf("%lld files indexed\n", (long long)d.GetType("shared_file")->ItemCount());
    Searches(*manager);
    std::fflush(stdout);
    std::_Exit(0);
}
