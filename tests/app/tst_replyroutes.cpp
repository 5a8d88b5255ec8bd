// Replies go back on the connection that asked, in the whole main window:
// two connections claim one user name, the second from an outside address
// and opened later, and each kind of request asked on the first is answered
// on the first only; the second hears none of it. Requests and replies are
// the fake peers' own bytes on the wire.
#include "app/MainWindow.h"
#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "shares/SharedFoldersManager.h"
#include "support/FakeClock.h"
#include "support/FakePeer.h"
#include "support/MainWindowHarness.h"
#include "support/PeerWire.h"
#include "support/ShareListReply.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QtTest>
#include <memory>

namespace {

// 198.51.100.7, where the second connection is seen to come from.
constexpr quint32 kOutside = 0xC6336407u;
// The request number of the folder listing that marks the end of a check.
constexpr quint32 kMarker = 777;

quint32 CodeOf(const QByteArray& i_body)
{
    return i_body.size() >= 4 ? qFromLittleEndian<quint32>(i_body.constData()) : 0;
}

// The request number a folder listing answers, or 0.
quint32 ListingNumber(const QByteArray& i_body)
{
    quint32 code = 0;
    QByteArray payload;
    if (!ShareListReply::Inflate(i_body, code, payload) || payload.size() < 4)
        return 0;
    return qFromLittleEndian<quint32>(payload.constData());
}

QByteArray Listing(quint32 i_number, const QString& i_folder)
{
    return PeerWire().U32(PM_GET_SHARED_FILES_IN_FOLDER).U32(i_number).Str(QString(i_folder).replace('/', '\\'));
}

} // namespace

class TestReplyRoutes : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    QTemporaryDir m_tree;

    QString T(const QString& i_relative) const { return m_tree.path() + "/" + i_relative; }
    QString Wire(const QString& i_relative) const { return QString(T(i_relative)).replace('/', '\\'); }

    // A message connection claiming the user, once the client has made it
    // one, seen as coming from the address given (0: loopback as it is).
    std::unique_ptr<FakePeer> Connect(const QString& i_user, quint32 i_address)
    {
        auto peer = std::make_unique<FakePeer>();
        if (!peer->ConnectTo(peerMessenger->ListeningPort()))
            return nullptr;
        const Item user = d.GetType("user")->GetItem(Value(i_user));
        const qint64 before = user.GetItemCount("peer_socket");
        peer->SendFrame(PeerWire::Init(i_user, "P"));
        if (!QTest::qWaitFor([&] { return user.GetItemCount("peer_socket") == before + 1; }, 5000))
            return nullptr;
        if (i_address != 0)
            for (const Item& connection : user.GetItems("peer_socket"))
                if (connection.AsPtr<QTcpSocket>()->peerPort() == peer->Socket()->localPort())
                    connection += d.GetType("peer_socket_address")->GetItem(Value(i_address));
        return peer;
    }

    // The codes of the frames that came before the answer to the marker
    // listing asked for on the connection; "no marker" when it never came.
    QList<quint32> CodesBeforeMarker(FakePeer& io_peer)
    {
        io_peer.SendFrame(Listing(kMarker, T("pub")));
        QList<quint32> codes;
        QByteArray body;
        while (io_peer.WaitForFrame(body, 30000)) {
            if (CodeOf(body) == PM_SHARED_FILES_IN_FOLDER && ListingNumber(body) == kMarker)
                return codes;
            codes << CodeOf(body);
        }
        return {0xFFFFFFFFu};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.StartForPeers());
        QDir().mkpath(T("pub"));
        QFile song(T("pub/song.ogg"));
        QVERIFY(song.open(QIODevice::WriteOnly) && song.write("tune") == 4);
        song.close();
        const Item folder = sharedFoldersManager->AddSharedFolder(T("pub"));
        folder += d.GetType("shared_public")->GetGlobalNullItem();
    }

    void eachReplyGoesBackOnTheAskingConnectionOnly_data();
    void eachReplyGoesBackOnTheAskingConnectionOnly();
};

void TestReplyRoutes::eachReplyGoesBackOnTheAskingConnectionOnly_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<QList<quint32>>("replies");
    const QString song = Wire("pub/song.ogg");
    const QString missing = Wire("pub/missing.ogg");
    QTest::newRow("share list") << "lister" << QList<QByteArray>{PeerWire().U32(PM_GET_SHARED_FILE_LIST)}
                                << QList<quint32>{PM_SHARED_FILE_LIST};
    QTest::newRow("folder listing") << "browser" << QList<QByteArray>{Listing(1, T("pub"))}
                                    << QList<quint32>{PM_SHARED_FILES_IN_FOLDER};
    QTest::newRow("user information") << "curious" << QList<QByteArray>{PeerWire().U32(PM_USER_INFO_REQUEST)}
                                      << QList<quint32>{PM_USER_INFO_REPLY};
    QTest::newRow("place in line") << "waiter"
                                   << QList<QByteArray>{PeerWire().U32(PM_QUEUE_UPLOAD).Str(song),
                                                        PeerWire().U32(PM_UPLOAD_PLACE_IN_LINE_REQUEST).Str(song)}
                                   << QList<quint32>{PM_UPLOAD_PLACE_IN_LINE};
    QTest::newRow("queue upload refused") << "asker" << QList<QByteArray>{PeerWire().U32(PM_QUEUE_UPLOAD).Str(missing)}
                                          << QList<quint32>{PM_UPLOAD_DENIED};
    const QByteArray offer = PeerWire().U32(PM_TRANSFER_REQUEST).U32(1).U32(5).Str(song).I64(4);
    QTest::newRow("file offered") << "offerer" << QList<QByteArray>{offer} << QList<quint32>{PM_TRANSFER_RESPONSE};
    QTest::newRow("file asked for") << "taker"
                                    << QList<QByteArray>{PeerWire().U32(PM_TRANSFER_REQUEST).U32(0).U32(6).Str(missing)}
                                    << QList<quint32>{PM_TRANSFER_RESPONSE, PM_UPLOAD_DENIED};
}

// The connection opened later is the one that messages the client starts
// go on; a reply must not follow them there.
void TestReplyRoutes::eachReplyGoesBackOnTheAskingConnectionOnly()
{
    QFETCH(QString, user);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QList<quint32>, replies);
    FakeClock clock;
    auto asking = Connect(user, 0);
    QVERIFY(asking);
    clock.AdvanceSecs(5);
    auto other = Connect(user, kOutside);
    QVERIFY(other);
    for (const QByteArray& request : requests)
        asking->SendFrame(request);
    QList<quint32> received;
    QByteArray body;
    while (received.size() < replies.size() && asking->WaitForFrame(body, 30000))
        received << CodeOf(body);
    QCOMPARE(received, replies);
    const QList<quint32> strays = CodesBeforeMarker(*other);
    for (quint32 code : replies)
        QVERIFY2(!strays.contains(code), qPrintable(QString("reply %1 went to the other connection").arg(code)));
    // The asking connection got nothing more than its replies.
    QCOMPARE(CodesBeforeMarker(*asking), QList<quint32>());
}

QTEST_MAIN(TestReplyRoutes)
#include "tst_replyroutes.moc"
