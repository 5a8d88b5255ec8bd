// A hostile peer, "mallory", against the two clients of the main road on
// 127.0.0.1 (see tst_mainroad): from alice, the real program in a process of
// its own, it asks for files she does not share, by their own names and by
// names that climb out of her share; to bob, the main window in this
// process, it answers a search and offers files under names that climb out
// of his download folder. It gets no byte of what is not shared, and nothing
// is written outside bob's download folder.
#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "store/Settings.h"
#include "support/DownloaderSteps.h"
#include "support/FakePeer.h"
#include "support/EndToEnd.h"
#include "support/PeerWire.h"
#include "support/Wire.h"

#include <QDirIterator>
#include <QFile>
#include <QtTest>
#include <memory>
#include <zlib.h>

using namespace DownloaderSteps;

namespace {

constexpr int kAnswerTimeoutMs = 60000;
const QByteArray kSecret = "the recipe nobody may read 7f3a";

// A path as peers name shared files: backslash separators.
QString PeerName(const QString& i_path)
{
    return QString(i_path).replace('/', '\\');
}

// The frame body's zlib-packed payload after its code, or empty.
QByteArray Unpacked(const QByteArray& i_body)
{
    uLongf length = 16 << 20;
    QByteArray payload(int(length), Qt::Uninitialized);
    if (i_body.size() < 4 ||
        uncompress(reinterpret_cast<Bytef*>(payload.data()), &length,
                   reinterpret_cast<const Bytef*>(i_body.constData() + 4), uLong(i_body.size() - 4)) != Z_OK)
        return QByteArray();
    payload.resize(int(length));
    return payload;
}

quint32 CodeOf(const QByteArray& i_body)
{
    return WireReader(i_body).U32();
}

QByteArray ResultRecord(const QString& i_name, qint64 i_size)
{
    return PeerWire().U8(1).Str(i_name).I64(i_size).Str("").U32(0);
}

// Every file in the folder (and below it, when asked) whose name holds the text.
QStringList FilesNamed(const QString& i_folder, const QString& i_text, bool i_below)
{
    QStringList found;
    QDirIterator it(i_folder, QDir::Files | QDir::Hidden | QDir::System,
                    i_below ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().contains(i_text))
            found << path;
    }
    return found;
}

} // namespace

class TestHostilePeer : public QObject {
    Q_OBJECT

    EndToEndClients m_clients;

    // Mallory's message connection to a client's listening port.
    std::unique_ptr<FakePeer> Mallory(quint16 i_port)
    {
        auto peer = std::make_unique<FakePeer>();
        if (!peer->ConnectTo(i_port, kAnswerTimeoutMs))
            return nullptr;
        peer->SendFrame(PeerWire::Init("mallory", "P"));
        return peer;
    }

    // Frames mallory receives until one of the code; every one before it too.
    static QList<QByteArray> FramesUntil(FakePeer& io_peer, quint32 i_code)
    {
        QList<QByteArray> frames;
        QByteArray body;
        while (io_peer.WaitForFrame(body, kAnswerTimeoutMs)) {
            frames << body;
            if (CodeOf(body) == i_code)
                break;
        }
        return frames;
    }

    // The next frame of the code that mallory receives; empty when none came.
    static QByteArray NextOfCode(FakePeer& io_peer, quint32 i_code)
    {
        const QList<QByteArray> frames = FramesUntil(io_peer, i_code);
        return !frames.isEmpty() && CodeOf(frames.last()) == i_code ? frames.last() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_clients.StartBob());
        QVERIFY(!MakeFile(m_clients.Alice().ShareFolder() + "/docs/open letter.txt", 2000, 1).isEmpty());
        for (const char* secret : {"/secret.txt", "/private/diary.txt"}) {
            QFile file(m_clients.Alice().Home() + secret);
            QDir().mkpath(QFileInfo(file).path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kSecret);
        }
        QVERIFY(m_clients.StartAlice());
    }

    void cleanupTestCase()
    {
        m_clients.Stop();
    }

    // Queue requests and download requests for files outside alice's share
    // are denied one by one; her share list, asked last, lists the shared
    // file alone; no frame carries a byte of the unshared files and no
    // upload is offered.
    void unsharedFilesAreDeniedBySharer()
    {
        auto mallory = Mallory(m_clients.Alice().Profile().m_port);
        QVERIFY(mallory);
        const QString share = m_clients.Alice().ShareFolder();
        const QStringList asked = {
            PeerName(m_clients.Alice().Home() + "/secret.txt"),
            PeerName(m_clients.Alice().Home() + "/private/diary.txt"),
            PeerName(share + "/../secret.txt"),
            PeerName(share + "/docs/../../private/diary.txt"),
            PeerName("/etc/passwd"),
        };
        for (const QString& name : asked)
            mallory->SendFrame(PeerWire().U32(PM_QUEUE_UPLOAD).Str(name));
        mallory->SendFrame(PeerWire().U32(PM_TRANSFER_REQUEST).U32(0).U32(77).Str(asked[0]));
        quint32 listing = 5;
        for (const QString& folder : {m_clients.Alice().Home(), m_clients.Alice().Home() + "/private"})
            mallory->SendFrame(PeerWire().U32(PM_GET_SHARED_FILES_IN_FOLDER).U32(listing++).Str(PeerName(folder)));
        mallory->SendFrame(PeerWire().U32(PM_GET_SHARED_FILE_LIST));

        const QList<QByteArray> frames = FramesUntil(*mallory, PM_SHARED_FILE_LIST);
        QVERIFY(!frames.isEmpty());
        QCOMPARE(CodeOf(frames.last()), quint32(PM_SHARED_FILE_LIST));
        const QByteArray list = Unpacked(frames.last());
        QVERIFY(list.contains("open letter.txt"));
        QVERIFY(!list.contains("secret.txt") && !list.contains("diary.txt"));

        QStringList denied;
        for (const QByteArray& body : frames) {
            WireReader reader(body);
            const quint32 code = reader.U32();
            QVERIFY2(code != PM_TRANSFER_REQUEST, "an upload was offered");
            QVERIFY(!body.contains(kSecret) && !Unpacked(body).contains(kSecret) && !Unpacked(body).contains("diary"));
            if (code == PM_UPLOAD_DENIED)
                denied << reader.Str();
            if (code == PM_TRANSFER_RESPONSE) {
                QCOMPARE(reader.U32(), 77u);
                QCOMPARE(reader.U8(), quint8(0));
            }
        }
        for (const QString& name : asked)
            QVERIFY2(denied.contains(name), qPrintable(name));
    }

    // Mallory answers bob's search with names that climb out of the download
    // folder. Queued from the results tab, each is either refused as a local
    // error or given a place inside the download folder, and what mallory
    // then sends for it lands there. Mallory's unsolicited offer of a
    // climbing name is refused. Nothing so named exists anywhere else.
    void climbingNamesStayInsideDownloadFolder()
    {
        Search("escape");
        QVERIFY(m_clients.Server().WaitForFrames(26, 1));
        const quint32 token = WireReader(m_clients.Server().FramesWithCode(26).last().m_fields).U32();
        auto mallory = Mallory(peerMessenger->ListeningPort());
        QVERIFY(mallory);
        const QStringList names = {
            "..\\..\\..\\escape one.txt",
            "@@share\\..\\..\\..\\escape two.txt",
            "music\\..",
            "\\..\\..\\tmp\\escape three.txt",
        };
        PeerWire answer;
        answer.Str("mallory").U32(token).U32(quint32(names.size()));
        for (const QString& name : names)
            answer.Raw(ResultRecord(name, 10));
        answer.U8(1).U32(100).U32(3).U32(0).U32(0);
        mallory->SendFrame(PeerWire().U32(PM_FILE_SEARCH_RESULT).Zlib(answer));

        const QString root = Settings::Get("download_folder") + "/";
        QList<Item> placed;
        for (const QString shown : {"escape one.txt", "escape two.txt", "escape three.txt"}) {
            QTreeWidgetItem* row = WaitForResultRow("mallory", shown, kAnswerTimeoutMs);
            QVERIFY2(row, qPrintable(shown));
            const Item entry = DownloadFromResults("mallory", row);
            QVERIFY2(entry.IsNotNull(), qPrintable(shown));
            const QString status = Status(entry);
            const QString target = PartialPath(entry);
            QVERIFY2(status == "local error" || (status == "queued" && target.startsWith(root)),
                     qPrintable(shown + ": " + status + " " + target));
            if (status == "queued")
                placed << entry;
        }

        quint32 request = 100;
        for (const Item& entry : placed) {
            const std::string path = entry["remote_folder"].AsStdString() + "\\" + entry["file_name"].AsStdString();
            const QByteArray remote = QByteArray::fromStdString(path);
            mallory->SendFrame(PeerWire().U32(PM_TRANSFER_REQUEST).U32(1).U32(request).Bytes(remote).I64(10));
            WireReader response(NextOfCode(*mallory, PM_TRANSFER_RESPONSE));
            response.U32();
            QCOMPARE(response.U32(), request);
            QCOMPARE(response.U8(), quint8(1));
            FakePeer file;
            QVERIFY(file.ConnectTo(peerMessenger->ListeningPort(), kAnswerTimeoutMs));
            file.SendRaw(file.FrameBytes(PeerWire::Init("mallory", "F")) + PeerWire().U32(request++).Data());
            QByteArray offset;
            QVERIFY(file.WaitForRaw(offset, 8, kAnswerTimeoutMs));
            file.SendRaw("0123456789");
            QVERIFY2(WaitForStatus(entry, "complete", kAnswerTimeoutMs), qPrintable(Status(entry)));
            QVERIFY2(CompletePath(entry).startsWith(root), qPrintable(CompletePath(entry)));
            QCOMPARE(ReadFile(CompletePath(entry)), QByteArray("0123456789"));
        }

        mallory->SendFrame(PeerWire().U32(PM_TRANSFER_REQUEST).U32(1).U32(88).Str("..\\..\\escape four.txt").I64(10));
        mallory->SendFrame(PeerWire().U32(PM_QUEUE_DOWNLOAD).Str("..\\..\\escape five.txt").I64(10));
        WireReader refusal(NextOfCode(*mallory, PM_TRANSFER_RESPONSE));
        refusal.U32();
        QCOMPARE(refusal.U32(), 88u);
        QCOMPARE(refusal.U8(), quint8(0));

        // Both homes, and the folder that holds them, where the names that
        // climb from the download folder would end.
        const QStringList inBobsHome = FilesNamed(m_clients.Bob().m_home.path(), "escape", true);
        QCOMPARE(inBobsHome.size(), placed.size());
        for (const QString& path : inBobsHome)
            QVERIFY2(path.startsWith(root), qPrintable(path));
        QCOMPARE(FilesNamed(m_clients.Alice().Home(), "escape", true), QStringList());
        QCOMPARE(FilesNamed(QFileInfo(m_clients.Bob().m_home.path()).path(), "escape", false), QStringList());
    }
};

int main(int argc, char** argv)
{
    return EndToEndMain<TestHostilePeer>(argc, argv);
}

#include "tst_hostilepeer.moc"
