// The main road between two clients on 127.0.0.1, through the fake central
// server: "alice" is the real program in a process of its own, sharing a
// folder of real files from its own home folder; "bob" is the whole main
// window in this process, with a home folder of its own. Bob searches and
// downloads from the results' menu, browses and downloads a whole folder
// from the Browse tab's menu, downloads through
// alice's upload limit, and finishes a download that alice's death cut
// short once she is back. Started with "--write-profile", the executable
// writes alice's profile instead (see ClientProfile).
#include "store/Data.h"
#include "store/Settings.h"
#include "support/DownloaderSteps.h"
#include "support/EndToEnd.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace DownloaderSteps;

namespace {

// Overall limits for what runs across processes on a busy machine; every
// wait ends as soon as its condition holds.
constexpr int kAnswerTimeoutMs = 60000;
constexpr int kTransferTimeoutMs = 180000;

struct SharedFile {
    const char* mp_path; // below the share
    qint64 m_size;
};

const SharedFile kFiles[] = {
    {"docs/annual report.pdf", 1536 * 1024 + 7},
    {"album/01 morning.ogg", 300 * 1024},
    {"album/02 evening.ogg", 200 * 1024 + 3},
    {"album/extras/liner notes.txt", 10 * 1024},
    {"throttled/slow.bin", 1024 * 1024},
    {"big/movie.bin", 4 * 1024 * 1024},
};

} // namespace

class TestMainRoad : public QObject {
    Q_OBJECT

    EndToEndClients m_clients;
    QHash<QString, QByteArray> m_contents;

    // Searches for the text and downloads alice's file of that name from
    // its row's menu.
    Item SearchAndQueue(const QString& i_text, const QString& i_fileName)
    {
        Search(i_text);
        QTreeWidgetItem* row = WaitForResultRow("alice", i_fileName, kAnswerTimeoutMs);
        return row ? DownloadFromResults("alice", row) : Item();
    }

    // Alice again, with another upload limit in her profile.
    bool RestartAlice(int i_uploadLimit)
    {
        if (!m_clients.Alice().Quit())
            return false;
        m_clients.Alice().Profile().m_uploadLimit = i_uploadLimit;
        return m_clients.Alice().WriteProfile() && m_clients.Alice().Start();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_clients.StartBob());
        quint32 seed = 1;
        for (const SharedFile& file : kFiles) {
            const QString path = m_clients.Alice().ShareFolder() + "/" + file.mp_path;
            m_contents[file.mp_path] = MakeFile(path, file.m_size, seed++);
            QCOMPARE(m_contents[file.mp_path].size(), int(file.m_size));
        }
        QVERIFY(m_clients.StartAlice());
    }

    void cleanupTestCase()
    {
        m_clients.Stop();
    }

    // Alice's answer shows in bob's results tab; the file arrives whole in
    // bob's download folder, under the name and folder alice gave it, and
    // his Transfers tab says so.
    void searchedFileArrivesByteIdentical()
    {
        const Item entry = SearchAndQueue("annual report", "annual report.pdf");
        QVERIFY(entry.IsNotNull());
        QVERIFY2(WaitForStatus(entry, "complete", kTransferTimeoutMs), qPrintable(Status(entry)));
        const QString path = CompletePath(entry);
        QCOMPARE(path, Settings::Get("download_folder") + "/complete/docs/annual report.pdf");
        QVERIFY(ReadFile(path) == m_contents["docs/annual report.pdf"]);
        QVERIFY(QTest::qWaitFor([] { return ShownStatus("alice", "annual report.pdf") == "complete"; },
                                kAnswerTimeoutMs));
    }

    // Bob browses alice's share in the Browse tab and downloads the folder
    // "album" with its subfolder from the folder's menu; the layout below
    // "album" is kept.
    void browsedFolderArrivesWhole()
    {
        QTreeWidgetItem* album = BrowseToFolder("alice", "album", kAnswerTimeoutMs);
        QVERIFY(album);
        QVERIFY(ChooseFromRowMenu(album->treeWidget(), album, "Download Folder"));
        QList<Item> entries;
        for (const Item& entry : DownloadsOf("alice"))
            if (entry["remote_folder"].AsString().contains("\\album"))
                entries << entry;
        QCOMPARE(entries.size(), 3);
        const QString complete = Settings::Get("download_folder") + "/complete/";
        for (const Item& entry : entries)
            QVERIFY2(WaitForStatus(entry, "complete", kTransferTimeoutMs), qPrintable(Status(entry)));
        for (const char* path : {"album/01 morning.ogg", "album/02 evening.ogg", "album/extras/liner notes.txt"})
            QVERIFY2(ReadFile(complete + path) == m_contents[path], path);
    }

    // With alice's uploads limited to 256 KB/s, 1 MiB cannot arrive in less
    // than about three seconds (a second's allowance may go ahead); without
    // the limit it takes a small fraction of that.
    void throttledUploadKeepsItsPace()
    {
        QVERIFY(RestartAlice(256));
        QElapsedTimer timer;
        timer.start();
        const Item entry = SearchAndQueue("slow", "slow.bin");
        QVERIFY(entry.IsNotNull());
        QVERIFY2(WaitForStatus(entry, "complete", kTransferTimeoutMs), qPrintable(Status(entry)));
        QVERIFY2(timer.elapsed() >= 2000, qPrintable(QString("%1 ms").arg(timer.elapsed())));
        QVERIFY(ReadFile(CompletePath(entry)) == m_contents["throttled/slow.bin"]);
    }

    // Alice dies while she sends (slowly, so that the kill lands in the
    // middle); once she is back without the limit, bob's download goes on
    // from the bytes he has. A byte bob changed in his partial file stays
    // changed: the bytes he had were not fetched again.
    void killedTransferResumesWhereItStopped()
    {
        QVERIFY(RestartAlice(64));
        const Item entry = SearchAndQueue("movie", "movie.bin");
        QVERIFY(entry.IsNotNull());
        const QString partial = PartialPath(entry);
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(partial).size() >= 64 * 1024; }, kTransferTimeoutMs));
        QVERIFY(m_clients.Alice().Kill());
        QVERIFY2(WaitForStatus(entry, "aborted", kTransferTimeoutMs), qPrintable(Status(entry)));
        // Bob learns that she left, so that her return is news to him.
        const Item alice = d.GetType("user")->HasItem(Value(QString("alice")));
        QVERIFY(QTest::qWaitFor([&] { return !alice.IsConnected("is_online"); }, kAnswerTimeoutMs));
        const qint64 kept = QFileInfo(partial).size();
        QVERIFY(kept < m_contents["big/movie.bin"].size());
        constexpr qint64 marked = 1000;
        {
            QFile file(partial);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(marked);
            const char flipped = char(~m_contents["big/movie.bin"][int(marked)]);
            file.write(&flipped, 1);
        }

        m_clients.Alice().Profile().m_uploadLimit = 0;
        QVERIFY(m_clients.Alice().WriteProfile());
        QVERIFY(m_clients.Alice().Start());
        QVERIFY2(WaitForStatus(entry, "complete", kTransferTimeoutMs), qPrintable(Status(entry)));
        QByteArray expected = m_contents["big/movie.bin"];
        expected[int(marked)] = char(~expected[int(marked)]);
        QVERIFY(ReadFile(CompletePath(entry)) == expected);
    }
};

int main(int argc, char** argv)
{
    return EndToEndMain<TestMainRoad>(argc, argv);
}

#include "tst_mainroad.moc"
