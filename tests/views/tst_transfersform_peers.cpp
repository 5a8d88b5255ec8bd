// The Transfers tab while transfers really run: the whole main window logged
// in to the fake server, a fake peer that serves three files of one folder
// over real file connections and then asks for one of the client's shared
// files. What the trees and the tab's title show at each step.
#include "TransferEntries.h"

#include "app/MainWindow.h"
#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "server/ServerCodes.h"
#include "store/Settings.h"
#include "support/FakePeer.h"
#include "support/MainWindowHarness.h"
#include "support/PeerWire.h"
#include "ui_MainWindow.h"
#include "views/transfers/TransfersForm.h"

#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// Lower-case "#rrggbb", the form QColor::name() returns, so a row's colour can be compared as
// plain text.
const char* const kQueued = "#3366ff";
const char* const kComplete = "#006400";
const char* const kInProgress = "#0000ff";

// Byte n is i_seed + n * 7 cut to a char: seed 2 gives 2, 9, 16 and so on, repeating after 256
// bytes. Files made with seeds 0, 1 and 2 differ from their first byte on.
QByteArray Pattern(int i_size, char i_seed)
{
    QByteArray bytes(i_size, Qt::Uninitialized);
    for (int n = 0; n < i_size; ++n)
        bytes[n] = char(i_seed + n * 7);
    return bytes;
}

// The code is the first four bytes, little-endian. A shorter body gives 0 instead of a read past
// its end.
quint32 CodeOf(const QByteArray& i_body)
{
    return i_body.size() >= 4 ? qFromLittleEndian<quint32>(i_body.constData()) : 0;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one main window and one
// set of peers. The upload test needs the message connection that the download test opened, so it
// fails when run alone.
class TestTransfersFormPeers : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    // Held by pointer so that a peer keeps its address when the vector grows; the references
    // Connect() returns, and mp_bob, depend on that.
    std::vector<std::unique_ptr<FakePeer>> m_peers;
    // Borrowed from m_peers; null until threeFilesOfOneFolder() has connected bob.
    FakePeer* mp_bob = nullptr;

    QTreeWidget* Tree(const char* i_name) { return m_harness.Window().Form().transfersForm->findChild<QTreeWidget*>(i_name); }

    QString TabTitle()
    {
        QTabWidget* tabs = m_harness.Window().Form().tabControl;
        return tabs->tabText(tabs->indexOf(m_harness.Window().Form().transfersTab));
    }

    // A connection from the user to the client: "P" for messages, "F" for a
    // file with the request number right behind the greeting.
    FakePeer& Connect(const QString& i_user, const char* i_kind, const QByteArray& i_after = QByteArray())
    {
        m_peers.push_back(std::make_unique<FakePeer>());
        FakePeer& peer = *m_peers.back();
        // QVERIFY can't be used here, since it returns without a value on failure and this method
        // must return a reference.
        if (!peer.ConnectTo(peerMessenger->ListeningPort()))
            qFatal("no connection to the client");
        // Only the greeting is framed. i_after follows as raw bytes in the same send.
        peer.SendRaw(peer.FrameBytes(PeerWire::Init(i_user, i_kind)) + i_after);
        return peer;
    }

    // The next message of that code from the client; its fields.
    static bool Next(FakePeer& io_peer, quint32 i_code, QByteArray& o_fields)
    {
        QByteArray body;
        // Frames with other codes are dropped for good, so callers must ask for messages in the
        // order the client sends them. When no further frame comes, the result is false and
        // o_fields is left as it was.
        while (io_peer.WaitForFrame(body))
            if (CodeOf(body) == i_code) {
                o_fields = body.mid(4);
                return true;
            }
        return false;
    }

    void SetOnline(const QString& i_user)
    {
        FakeServer& server = m_harness.m_fake;
        // The highest session index is the newest session.
        server.Send(server.SessionCount() - 1, ServerCode::SM_GET_USER_STATUS, PeerWire().Str(i_user).I32(2).U8(0));
        const Item user = d.GetType("user")->GetItem(Value(i_user));
        QVERIFY(QTest::qWaitFor([&] { return user.IsConnected("is_online"); }, 5000));
    }

    // One text per file row, such as "queued #3366ff", so a single comparison covers status,
    // colour and row order.
    static QStringList Statuses(QTreeWidgetItem* ip_folder)
    {
        QStringList statuses;
        for (int n = 0; n < ip_folder->childCount(); ++n)
            statuses << ip_folder->child(n)->text(3) + " " + ip_folder->child(n)->foreground(0).color().name();
        return statuses;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.StartForPeers());
    }

    // Queued while bob is offline, asked for when he comes online, then
    // each file received in turn: one user row, one folder row, three rows.
    void threeFilesOfOneFolder()
    {
        mp_bob = &Connect("bob", "P");
        FakePeer& bob = *mp_bob;
        const QStringList names = {"a.mp3", "b.mp3", "c.mp3"};
        for (int n = 0; n < names.size(); ++n)
            transferQueueManager->AddDownload("bob", names[n].toStdString(), "Music\\Album", 10000 + n, false, 0, "");
        QTreeWidget* downloads = Tree("downloadsList");
        QCOMPARE(downloads->topLevelItemCount(), 1);
        // These row pointers are used until the end of the test, so status changes must update the
        // rows in place, not rebuild them.
        QTreeWidgetItem* user = downloads->topLevelItem(0);
        QTreeWidgetItem* folder = user->child(0);
        QCOMPARE(user->childCount(), 1);
        QCOMPARE(folder->text(1), QString("Album/Music"));
        QCOMPARE(folder->childCount(), 3);
        QCOMPARE(folder->child(2)->text(2), QString("c.mp3"));
        QCOMPARE(folder->child(2)->text(7), QString("10,002"));
        // Bob's message connection is already open here, yet he counts as offline until the server
        // reports his status.
        const QImage offline = QIcon(":/icons/offline_icon").pixmap(16).toImage();
        QCOMPARE(user->icon(0).pixmap(16).toImage(), offline);

        SetOnline("bob");
        QCOMPARE(user->icon(0).pixmap(16).toImage(), QIcon(":/icons/online_icon").pixmap(16).toImage());
        QByteArray fields;
        for (const QString& name : names) {
            QVERIFY(Next(bob, PM_QUEUE_UPLOAD, fields));
            QCOMPARE(fields, PeerWire().Str("Music\\Album\\" + name).Data());
        }
        const QString queued = QString("queued ") + kQueued;
        QCOMPARE(Statuses(folder), QStringList({queued, queued, queued}));
        // The first number counts running downloads, the second running uploads; queued files
        // count in neither.
        QCOMPARE(TabTitle(), QString("Transfers [0/0]"));

        // Created before the first transfer so that no signal is missed. Its count adds up over
        // the loop, hence n + 1 for file n.
        QSignalSpy completed(transferQueueManager, &TransferQueueManager::CompleteDownloadAdded);
        for (int n = 0; n < names.size(); ++n) {
            // The number ties the request, the client's response and the file connection together:
            // 70, 71 and 72 for the three files.
            const quint32 req = 70 + n;
            const QByteArray file = Pattern(10000 + n, char(n));
            bob.SendFrame(PeerWire().U32(PM_TRANSFER_REQUEST).U32(1).U32(req).Str("Music\\Album\\" + names[n]).I64(
                file.size()));
            QVERIFY(Next(bob, PM_TRANSFER_RESPONSE, fields));
            QCOMPARE(fields, PeerWire().U32(req).U8(1).Data());
            FakePeer& connection = Connect("bob", "F", PeerWire().U32(req).Data());
            QByteArray offset;
            // The client opens with eight unframed bytes. No file data is sent before the checks
            // below, so the transfer can't complete ahead of them.
            QVERIFY(connection.WaitForRaw(offset, 8));
            QCOMPARE(folder->child(n)->text(3), QString("downloading"));
            QCOMPARE(folder->child(n)->foreground(0).color().name(), QString(kInProgress));
            QCOMPARE(TabTitle(), QString("Transfers [1/0]"));
            connection.SendRaw(file);
            QVERIFY(QTest::qWaitFor([&] { return completed.count() == n + 1; }, 10000));
            QCOMPARE(folder->child(n)->text(3), QString("complete"));
            QCOMPARE(folder->child(n)->foreground(0).color().name(), QString(kComplete));
        }
        // Handles events still pending after the last completion signal before the title and the
        // parent rows are read.
        QCoreApplication::processEvents();
        QCOMPARE(TabTitle(), QString("Transfers [0/0]"));
        QCOMPARE(folder->foreground(0).color().name(), QString(kComplete));
        QCOMPARE(user->foreground(0).color().name(), QString(kComplete));
    }

    // Bob asks for a shared file: with a free slot the client asks him to
    // take it at once, which makes a running upload.
    void uploadToThePeer()
    {
        const QString shared = ShareFiles("Songs", {"s.ogg"}, 4096);
        QVERIFY(mp_bob);
        FakePeer& bob = *mp_bob;
        // Paths go over the wire with backslashes, while the shared folder's path uses "/".
        const QString wire = QString(shared + "/s.ogg").replace('/', '\\');
        bob.SendFrame(PeerWire().U32(PM_QUEUE_UPLOAD).Str(wire));
        QByteArray fields;
        QVERIFY(Next(bob, PM_TRANSFER_REQUEST, fields));
        QTreeWidget* uploads = Tree("uploadsList");
        QCOMPARE(uploads->topLevelItemCount(), 1);
        QTreeWidgetItem* folder = uploads->topLevelItem(0)->child(0);
        QCOMPARE(uploads->topLevelItem(0)->text(0), QString("bob"));
        QCOMPARE(folder->text(1), ReversePathname(shared));
        QCOMPARE(folder->child(0)->text(2), QString("s.ogg"));
        QCOMPARE(folder->child(0)->text(7), QString("4,096"));
        // Bob never answers the transfer request, so the row stays at "requesting", which the
        // title already counts as a running upload.
        QCOMPARE(folder->child(0)->text(3), QString("requesting"));
        QCOMPARE(TabTitle(), QString("Transfers [0/1]"));
    }

    void cleanupTestCase()
    {
        // The peers must go first: the wait ends only when the client has no peer_socket items
        // left. mp_bob is invalid from here on.
        m_peers.clear();
        QVERIFY(QTest::qWaitFor([] { return d.GetType("peer_socket")->GetItems().empty(); }, 5000));
    }
};

QTEST_MAIN(TestTransfersFormPeers)
#include "tst_transfersform_peers.moc"
