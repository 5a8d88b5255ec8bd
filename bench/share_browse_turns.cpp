// Browsing large shares through the real road, as the user meets them: a
// stand-in peer on loopback answers the share-list request of an open
// Browse tab with one message, and the tab shows the tree; then "Save To
// File" writes the share's XML copy. For each case the longest event-loop
// turn (the longest gap between two runs of a zero-interval probe timer,
// which stands for the user's input; target <= 100 ms) and the total time
// (message written until the tree shows expanded, or action until the file
// is in place); for the export also the peak resident memory above the start.
// Cases: 200 000 files in 20 000 folders; a chain of 8 000 nested folders
// (64 MB of folder paths inflated) and its export.
// LK_BENCH_QUICK=1 shrinks the shares tenfold, so that CI runs it briefly.
// Not a Google Benchmark loop: each case runs once.

#include "BrowsedShares.h"
#include "support/NoServerLink.h"
#include "QuickRun.h"
#include "Resident.h"
#include "TurnProbe.h"
#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "shares/SharesSchema.h"
#include "store/MemStream.h"
#include "store/Settings.h"
#include "store/Zlib.h"
#include "ui_services/Prompts.h"
#include "views/browse/ShareForm.h"
#include "views/browse/SharesForm.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr qint64 kGiveUpMs = 600000;

int Scaled(int i_count)
{
    return bench::QuickRun() ? i_count / 10 : i_count;
}

// Answers the export's file chooser with one path; nothing else is asked.
class SavePathPrompts : public Prompts {
public:
    QString m_path;
    QString m_lastMessage;
    void Information(QWidget*, const QString&, const QString& i_text) override { m_lastMessage = i_text; }
    QMessageBox::StandardButton Question(QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton i_default) override
    {
        return i_default;
    }
    int Exec(QDialog&) override { return 0; }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return QString(); }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return m_path; }
    QFont Font(const QFont& i_initial, QWidget*) override { return i_initial; }
    QString ExistingDirectory(QWidget*, const QString&) override { return QString(); }
    QColor Color(QWidget*, const QColor&) override { return QColor(); }
};

// Artist folders with album folders below them, ten files in each.
FileInfoMap WideShare(int i_files)
{
    FileInfoMap share;
    for (int n = 0; n < i_files / 10; ++n) {
        const std::string artist = "Share\\Artist " + std::to_string(n / 100);
        share[n % 100 == 0 ? artist : artist + "\\Album " + std::to_string(n)] = bench::BrowsedFiles(10, n);
    }
    return share;
}

QByteArray Frame(const char* ip_body, int i_length)
{
    QByteArray frame(4, '\0');
    qToLittleEndian<quint32>(quint32(i_length), frame.data());
    return frame + QByteArray(ip_body, i_length);
}

// The handshake of a message connection from the user, then the share list
// (the public map, an empty attribute table, no private map) as one message.
QByteArray ShareListMessages(const QString& i_user, const FileInfoMap& i_share)
{
    MemStream init;
    init.Write(quint8(PM_CONNECTION_INIT));
    init.Write(i_user);
    init.Write(QString("P"));
    init.Write(quint32(0));
    MemStream content;
    content.Write(i_share);
    content.Write(quint32(0));
    content.Write(quint32(0));
    const QByteArray packed = Zlib::Deflate(content.GetBuffer(), std::size_t(content.GetBufferLength()));
    MemStream list;
    list.Write(quint32(PM_SHARED_FILE_LIST));
    list.WriteBuffer(packed.constData(), quint64(packed.size()));
    std::printf("  the share list: %.1f MB inflated, %.1f MB in its message\n", content.GetBufferLength() / 1e6,
                packed.size() / 1e6);
    return Frame(init.GetBuffer(), init.GetBufferLength()) + Frame(list.GetBuffer(), list.GetBufferLength());
}

// The peak resident size since the last reset, from the kernel's count.
long long PeakResident()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long long kilobytes = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Turns {
    double m_totalMs = 0;
    double m_longestMs = 0;
    double m_longestCpuMs = 0;
    int m_turns = 0;
    bool m_done = false;
};

// Runs the event loop from i_start until i_done holds, with the probe of
// event-loop turns running; then lets it turn a little longer, so that the
// layout and painting the last step left are measured too.
Turns RunUntil(const std::function<void()>& i_start, const std::function<bool()>& i_done)
{
    Turns turns;
    QCoreApplication::processEvents();
    bench::TurnProbe probe;
    i_start();
    while (!(turns.m_done = i_done()) && probe.ElapsedMs() < kGiveUpMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    turns.m_totalMs = probe.ElapsedMs();
    probe.Settle(300);
    probe.Stop();
    turns.m_longestMs = probe.LongestMs();
    turns.m_longestCpuMs = probe.LongestCpuMs();
    turns.m_turns = probe.Turns();
    return turns;
}

void Report(const char* i_what, const Turns& i_turns)
{
    std::printf("  %s: total %.0f ms, longest event-loop turn %.1f ms (%.1f ms of it on the processor; target <= 100) "
                "over %d turns%s\n",
                i_what, i_turns.m_totalMs, i_turns.m_longestMs, i_turns.m_longestCpuMs, i_turns.m_turns,
                i_turns.m_done ? "" : " - NOT DONE");
    std::fflush(stdout);
}

// The client's side: the store, a messenger that listens on loopback and a
// shown Browse tab.
class BrowseGround {
public:
    BrowseGround()
    {
        d.Reset();
        Settings::DeclareTypes();
        Server::CreateData();
        SharesSchema::Declare();
        Settings::Set("username", "me");
        Settings::Set("listening_port", "0");
        Settings::Set("expand_new_shares", "yes");
        mp_messenger = std::make_unique<PeerMessenger>(std::make_unique<NoServerLink>());
        mp_messenger->DataLoaded();
        mp_form = std::make_unique<SharesForm>();
        mp_form->Init();
        mp_form->resize(800, 600);
        mp_form->show();
        Prompts::Install(&m_prompts);
    }
    ~BrowseGround()
    {
        Prompts::Install(nullptr);
        mp_form.reset();
        mp_messenger.reset();
    }

    // Opens the user's tab, sends the list from a stand-in peer and waits
    // until the tree shows.
    ShareForm* Browse(const QString& i_user, const FileInfoMap& i_share, const char* i_what)
    {
        ShareForm* view = mp_form->OpenShareBrowse(i_user);
        const QByteArray messages = ShareListMessages(i_user, i_share);
        auto* peer = new QTcpSocket(mp_form.get());
        const Turns turns = RunUntil(
            [&] {
                peer->connectToHost(QHostAddress::LocalHost, mp_messenger->ListeningPort());
                peer->write(messages);
            },
            [&] { return view->FolderTree()->isVisible() && view->FolderTree()->topLevelItemCount() > 0; });
        Report(i_what, turns);
        ReportExpansion(view->FolderTree());
        return view;
    }

    // New shares are to be shown expanded: every row with children.
    static void ReportExpansion(const QTreeWidget* ip_tree)
    {
        int parents = 0;
        int collapsed = 0;
        std::vector<const QTreeWidgetItem*> rows{ip_tree->invisibleRootItem()};
        while (!rows.empty()) {
            const QTreeWidgetItem* row = rows.back();
            rows.pop_back();
            for (int i = 0; i < row->childCount(); ++i)
                rows.push_back(row->child(i));
            if (row == ip_tree->invisibleRootItem() || row->childCount() == 0)
                continue;
            ++parents;
            collapsed += row->isExpanded() ? 0 : 1;
        }
        std::printf("  %d folder rows with subfolders, %d of them collapsed%s\n", parents, collapsed,
                    collapsed ? " - NOT ALL EXPANDED" : "");
    }

    // "Save To File" into a new file; waits until it is in place.
    void Export(ShareForm* ip_view, const QString& i_path)
    {
        m_prompts.m_path = i_path;
        const long long start = bench::ResidentBytes();
        ResetPeakResident();
        const Turns turns = RunUntil([&] { ip_view->OnActionBarTriggered(ip_view, "save_to_file"); },
                                     [&] { return QFileInfo::exists(i_path) || !m_prompts.m_lastMessage.isEmpty(); });
        const long long peak = PeakResident();
        Report("export", turns);
        std::printf("  export: %.1f MB written; peak resident %.1f MB above the %.1f MB at its start%s\n",
                    QFileInfo(i_path).size() / 1e6, (peak - start) / 1e6, start / 1e6,
                    m_prompts.m_lastMessage.isEmpty() ? "" : qPrintable(" - " + m_prompts.m_lastMessage));
    }

    SavePathPrompts m_prompts;
    std::unique_ptr<PeerMessenger> mp_messenger;
    std::unique_ptr<SharesForm> mp_form;
};

} // namespace

int main(int i_argc, char** i_argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(i_argc, i_argv);
    QTemporaryDir folder;
    const int files = Scaled(200000);
    const int depth = Scaled(8000);
    {
        BrowseGround ground;
        std::printf("browsing %d files in %d folders:\n", files, files / 10);
        ground.Browse("wide", WideShare(files), "browse");
    }
    {
        BrowseGround ground;
        std::printf("browsing a chain of %d nested folders:\n", depth);
        ShareForm* view = ground.Browse("deep", bench::DeepShare(depth), "browse");
        ground.Export(view, folder.filePath("deep.xml"));
    }
    std::fflush(stdout);
    // The store and the views go with the process.
    std::_Exit(0);
}
