// The messenger itself: its ports, peer addresses, the clock of a message
// connection, and the bytes of every message it composes.
#include "peers/PeerCodes.h"
#include "store/Settings.h"
#include "tests/support/FakeRandomSource.h"
#include "tests/support/PeerTestBed.h"
#include "tests/support/PeerWire.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <functional>

namespace {

using Composer = std::function<void(PeerMessenger&)>;

// The body of the one message waiting for "bob" (no connection is open).
QByteArray QueuedBody()
{
    // When there is not exactly one message, the text "count N" is returned; it matches no
    // expected body, so the caller's comparison fails.
    const ItemSet queued = d.GetType("unsent_message")->GetItems();
    if (queued.size() != 1)
        return "count " + QByteArray::number(qulonglong(queued.size()));
    const Item message = *queued.begin();
    // The item's value is a pointer to the stream, and this helper takes over ownership. The bytes
    // are copied out before the stream is deleted, and the item is then removed so that no
    // dangling pointer stays in the store and the next call can again find a single message.
    const MemStream* body = message.AsPtr<MemStream>();
    const QByteArray bytes(body->GetBuffer(), body->GetBufferLength());
    delete body;
    message.Remove();
    return bytes;
}

// A draw is an offset from this port. The tests subtract it from a port to get the draw that leads
// there: port 50152 needs draw 1000.
constexpr int kFirstDrawnPort = 49152;

// A port of the drawn range that is free together with the one after it,
// outside i_avoid; 0 when none is found.
quint16 FreeDrawnPair(quint16 i_avoid = 0)
{
    // Starting from the process id keeps test processes that run side by side from mostly trying
    // the same ports. The bound makes 65532 the highest result, so the offset stays below 16382
    // and is not changed by the modulo.
    for (int port = kFirstDrawnPort + int(QCoreApplication::applicationPid() % 8000); port < 65533; port += 7) {
        // Skips the pairs that share a port with the avoided pair. For 50000 these are the ones
        // starting at 49999, 50000 and 50001.
        if (i_avoid && port + 1 >= i_avoid && port <= i_avoid + 1)
            continue;
        // Both servers close at the end of each pass, so the caller gets a port number that was
        // free a moment ago, not a reservation.
        QTcpServer plain, next;
        if (plain.listen(QHostAddress::AnyIPv4, quint16(port)) && next.listen(QHostAddress::AnyIPv4, quint16(port + 1)))
            return quint16(port);
    }
    return 0;
}

bool Reachable(quint16 i_port)
{
    // The system completes a connection to a listening port by itself, so this succeeds without
    // the messenger's event loop having to run in between.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, i_port);
    return socket.waitForConnected(5000);
}

} // namespace

// Qt needs this to carry a Composer in a test column. It specialises a template of the global
// namespace, so it has to stand outside the unnamed one.
Q_DECLARE_METATYPE(Composer)

class TestPeerMessenger : public QObject {
    Q_OBJECT

private slots:
    void ports_data();
    void ports();
    void drawnPortsThatAreTakenAreDrawnAgain_data();
    void drawnPortsThatAreTakenAreDrawnAgain();
    void chosenPortThatIsTakenIsReported_data();
    void chosenPortThatIsTakenIsReported();
    void ownAddressAfterLogin();
    void userPort_data();
    void userPort();
    void shortAddressKeepsTheScrambledPort();
    void connectionClockFreedWithItsItem();
    void composedMessages_data();
    void composedMessages();
    void transferRequestCounter_data();
    void transferRequestCounter();
    void folderRequestCounter();
};

void TestPeerMessenger::ports_data()
{
    // An empty string in the first three columns means that the setting is not written at all.
    QTest::addColumn<QString>("listening");
    QTest::addColumn<QString>("obfuscated");
    QTest::addColumn<QString>("newPort");
    QTest::addColumn<QString>("expectedListening");
    QTest::addColumn<QString>("expectedObfuscated");
    QTest::addColumn<quint32>("draw");
    // A first start takes 49152 + the draw modulo 16382.
    QTest::newRow("first start") << "" << "" << "" << "50152" << "50153" << 1000u;
    // A stored 0 counts as no port. The stored scrambled port is then ignored too, and both come
    // from the draw: 49152 + 1000 and the port after it.
    QTest::newRow("stored 0") << "0" << "7777" << "" << "50152" << "50153" << 1000u;
    // 49152 + 16381 = 65533 is the highest port a draw can give, which leaves room for the
    // scrambled port right after it.
    QTest::newRow("highest draw") << "" << "" << "" << "65533" << "65534" << 16381u;
    // 16382 modulo 16382 is 0, so the range starts again at its first port.
    QTest::newRow("draw wraps") << "" << "" << "" << "49152" << "49153" << 16382u;
    QTest::newRow("5000 alone") << "5000" << "" << "" << "5000" << "5001" << 0u;
    // A new port replaces both stored ones: the scrambled port becomes 6001 and the old 7777 is
    // lost.
    QTest::newRow("new port") << "5000" << "7777" << "6000" << "6000" << "6001" << 0u;
    // No port follows 65535, so the scrambled port is taken from below it.
    QTest::newRow("last port") << "" << "" << "65535" << "65535" << "65534" << 0u;
}

void TestPeerMessenger::ports()
{
    QFETCH(QString, listening);
    QFETCH(QString, obfuscated);
    QFETCH(QString, newPort);
    QFETCH(QString, expectedListening);
    QFETCH(QString, expectedObfuscated);
    QFETCH(quint32, draw);
    PeerTestBed bed;
    FakeRandomSource random({draw});
    if (!listening.isEmpty())
        Settings::Set("listening_port", listening);
    if (!obfuscated.isEmpty())
        Settings::Set("obfuscated_listening_port", obfuscated);
    if (!newPort.isEmpty())
        Settings::Set("new_listening_port", newPort);
    bed.Messenger().DataLoaded();
    QCOMPARE(Settings::Get("listening_port"), expectedListening);
    QCOMPARE(Settings::Get("obfuscated_listening_port"), expectedObfuscated);
    // The request for a new port is used up by the start. If it stayed, it would be applied again
    // at each later one.
    QVERIFY(d.GetType("global")->HasItem(Value("new_listening_port")).IsNull());
    // The ports stay as they are at the next start, unless the client drew
    // them and another program holds one of them: then it draws again.
    const bool drawn = (listening.isEmpty() || listening == "0") && newPort.isEmpty();
    // A port of 0 means that listening failed. Since another program on the test machine may hold
    // a port, the expectation below depends on it.
    const bool taken = bed.Messenger().ListeningPort() == 0 || bed.Messenger().ObfuscatedListeningPort() == 0;
    // A second round of drawing would give 49152 + 5 = 49157, which is how the checks below can
    // tell it from ports that were kept.
    FakeRandomSource other({5});
    Settings::Set("new_listening_port", QString());
    d.GetType("global")->HasItem(Value("new_listening_port")).Remove();
    bed.Messenger().DataLoaded();
    QCOMPARE(Settings::Get("listening_port"), drawn && taken ? QString("49157") : expectedListening);
    QCOMPARE(Settings::Get("obfuscated_listening_port"), drawn && taken ? QString("49158") : expectedObfuscated);
}

void TestPeerMessenger::drawnPortsThatAreTakenAreDrawnAgain_data()
{
    QTest::addColumn<int>("takenOffset");
    QTest::newRow("plain port taken") << 0;
    QTest::newRow("scrambled port taken") << 1;
}

// Another program holds one of the ports of the first draw: both are drawn
// again, the pair that listens is kept, announced, and used at the next start.
void TestPeerMessenger::drawnPortsThatAreTakenAreDrawnAgain()
{
    QFETCH(int, takenOffset);
    // No setting is written, so the start below is a first one and has to draw.
    PeerTestBed bed;
    const quint16 first = FreeDrawnPair();
    QTcpServer holder;
    // The holder keeps its port until the test ends. With offset 1 the plain port is free, but the
    // pair must be given up all the same.
    QVERIFY(first && holder.listen(QHostAddress::AnyIPv4, quint16(first + takenOffset)));
    // Avoiding the first pair keeps the second draw clear of the held port, and also makes the two
    // outcomes differ.
    const quint16 second = FreeDrawnPair(first);
    QVERIFY(second);
    FakeRandomSource random({quint32(first - kFirstDrawnPort), quint32(second - kFirstDrawnPort)});
    // The spy records only signals sent after it is made, so it has to exist before the start.
    QSignalSpy reported(&bed.Messenger(), &PeerMessenger::ListeningPortUnavailable);
    bed.Messenger().DataLoaded();
    // One draw for the taken pair and one for the good pair: a draw decides both ports, and
    // drawing stops at the first pair that listens.
    QCOMPARE(random.DrawCount(), 2);
    QCOMPARE(Settings::Get("listening_port"), QString::number(second));
    QCOMPARE(Settings::Get("obfuscated_listening_port"), QString::number(second + 1));
    QCOMPARE(bed.Messenger().ListeningPort(), second);
    QCOMPARE(bed.Messenger().ObfuscatedListeningPort(), quint16(second + 1));
    QVERIFY(Reachable(second) && Reachable(quint16(second + 1)));
    // Ports the client drew itself can be replaced quietly, so the user is not bothered.
    QCOMPARE(reported.size(), 0);
    bed.Messenger().OnConnectedToServer();
    QCOMPARE(bed.Link().m_lines, QStringList{QString("2 %1 %2").arg(second).arg(second + 1)});
    // The first pair would be the result if this start drew again. No draw at all shows that the
    // stored ports were used.
    FakeRandomSource next({quint32(first - kFirstDrawnPort)});
    bed.Messenger().DataLoaded();
    QCOMPARE(next.DrawCount(), 0);
    QCOMPARE(bed.Messenger().ListeningPort(), second);
}

void TestPeerMessenger::chosenPortThatIsTakenIsReported_data()
{
    QTest::addColumn<bool>("afterDraw");
    QTest::newRow("stored port") << false;
    // The client drew its ports once; then the user chose the taken one.
    QTest::newRow("new port after a draw") << true;
}

// A port the user chose stays, however taken: it is announced as none and
// the user is told why.
void TestPeerMessenger::chosenPortThatIsTakenIsReported()
{
    QFETCH(bool, afterDraw);
    PeerTestBed bed;
    const quint16 chosen = FreeDrawnPair();
    QTcpServer holder;
    // Only the plain port is held. The one after it stays free, and so the scrambled port can
    // still listen further down.
    QVERIFY(chosen && holder.listen(QHostAddress::AnyIPv4, chosen));
    // In this row the client has a drawn pair on record when the new port arrives. The user's
    // choice must end the permission to draw again, or the taken port would silently be swapped
    // for another.
    if (afterDraw) {
        const quint16 drawn = FreeDrawnPair(chosen);
        FakeRandomSource random({quint32(drawn - kFirstDrawnPort)});
        bed.Messenger().DataLoaded();
        QCOMPARE(bed.Messenger().ListeningPort(), drawn);
        Settings::Set("new_listening_port", QString::number(chosen));
    } else {
        Settings::Set("listening_port", QString::number(chosen));
    }
    // This source is there to count: a draw would show in DrawCount and would move the port to
    // 49157.
    FakeRandomSource random({5});
    QSignalSpy reported(&bed.Messenger(), &PeerMessenger::ListeningPortUnavailable);
    bed.Messenger().DataLoaded();
    QCOMPARE(random.DrawCount(), 0);
    QCOMPARE(Settings::Get("listening_port"), QString::number(chosen));
    QCOMPARE(bed.Messenger().ListeningPort(), quint16(0));
    // The two ports fail independently: the scrambled one listens although the plain one does not.
    QCOMPARE(bed.Messenger().ObfuscatedListeningPort(), quint16(chosen + 1));
    QCOMPARE(reported.size(), 1);
    // The signal carries the same text that can be asked for later, so a listener that comes late
    // learns the same reason.
    QCOMPARE(reported[0][0].toString(), bed.Messenger().ListeningProblem());
    const QString problem = bed.Messenger().ListeningProblem();
    QVERIFY2(problem.startsWith(QString("Cannot listen for other users on port %1 (").arg(chosen)), qPrintable(problem));
    bed.Messenger().OnConnectedToServer();
    // The plain port is announced as 0, while the scrambled one keeps its number. Only the last
    // line is looked at.
    QCOMPARE(bed.Link().m_lines.last(), QString("2 0 %1").arg(chosen + 1));
}

void TestPeerMessenger::ownAddressAfterLogin()
{
    PeerTestBed bed;
    bed.Listen();
    bed.Messenger().OnConnectedToServer();
    const int port = bed.Messenger().ListeningPort();
    const int obfuscatedPort = bed.Messenger().ObfuscatedListeningPort();
    QCOMPARE(bed.Link().m_lines, QStringList{QString("2 %1 %2").arg(port).arg(obfuscatedPort)});
    const Item me = d.GetType("user")->HasItem(Value("me"));
    QCOMPARE(me["user_address"].AsString(), QString("2130706433"));
    QCOMPARE(me["user_port"].AsInt(), port);
    QCOMPARE(me["user_obfuscated_port"].AsInt(), obfuscatedPort);
    // The server's idea of the own address changes nothing.
    bed.Messenger().SetUserAddress("me", 0x01020304, 1, 2);
    QCOMPARE(me["user_address"].AsString(), QString("2130706433"));
}

void TestPeerMessenger::userPort_data()
{
    QTest::addColumn<QString>("obfuscatedPort");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("scrambled");
    QTest::newRow("none") << QString() << 5000 << false;
    // A stored 0 must act like a missing scrambled port, so the plain port 5000 is used and the
    // flag says not scrambled.
    QTest::newRow("0") << "0" << 5000 << false;
    QTest::newRow("5001") << "5001" << 5001 << true;
}

void TestPeerMessenger::userPort()
{
    QFETCH(QString, obfuscatedPort);
    QFETCH(int, port);
    QFETCH(bool, scrambled);
    PeerTestBed bed;
    const Item user = d.GetType("user")->GetItem(Value("bob"));
    user.Connect(d.GetType("user_port")->GetItem(Value(5000)));
    // A null string leaves the user without the item, whereas "0" stores one. This keeps the two
    // cases apart.
    if (!obfuscatedPort.isNull())
        user.Connect(d.GetType("user_obfuscated_port")->GetItem(Value(obfuscatedPort)));
    // The flag starts as the opposite of the expected value, so GetUserPort has to write it in
    // both cases and not only when it is true.
    bool flag = !scrambled;
    QCOMPARE(PeerMessenger::GetUserPort(user, flag), port);
    QCOMPARE(flag, scrambled);
}

void TestPeerMessenger::shortAddressKeepsTheScrambledPort()
{
    PeerTestBed bed;
    bed.Messenger().SetUserAddress("bob", 1, 5000, 5001);
    // The second call gives no scrambled port. It must update the address without wiping the 5001
    // that the first call stored.
    bed.Messenger().SetUserAddress("bob", 2, 6000);
    const Item user = d.GetType("user")->HasItem(Value("bob"));
    bool scrambled = false;
    // Had the 5001 been lost, the plain port would come back here instead.
    QCOMPARE(PeerMessenger::GetUserPort(user, scrambled), 5001);
    QCOMPARE(user["user_address"].AsUInt(), 2u);
}

// Run under the address sanitizer, a second free or a leak shows here.
void TestPeerMessenger::connectionClockFreedWithItsItem()
{
    PeerTestBed bed;
    QTcpSocket socket;
    const Item connection = bed.AddPeerSocket(&socket, "bob");
    QVERIFY(connection["last_activity_time"].IsNotNull());
    // Removing the connection must take its clock along. The socket lives on the stack and is
    // destroyed before the bed, so neither deletes the other.
    connection.Remove();
    QCOMPARE(d.GetType("last_activity_time")->ItemCount(), size_t(0));
}

void TestPeerMessenger::composedMessages_data()
{
    QTest::addColumn<Composer>("compose");
    QTest::addColumn<QByteArray>("expected");
    // This name has 7 characters but 8 bytes in UTF-8, so a length counted in characters would be
    // found out.
    const QString nonAscii = QString::fromUtf8("b\xc3\xa4r.mp3");
    QTest::newRow("4") << Composer([](PeerMessenger& m) { m.GetUserSharedFiles("bob"); })
                       << PeerWire().U32(4).Data();
    QTest::newRow("15") << Composer([](PeerMessenger& m) { m.GetUserInfo("bob"); }) << PeerWire().U32(15).Data();
    // The 0 after the code is the number of the folder request, which starts at 0 in a fresh bed.
    QTest::newRow("36") << Composer([](PeerMessenger& m) { m.GetSharedFilesInFolder("bob", "music\\rock"); })
                        << PeerWire().U32(36).U32(0).Str("music\\rock").Data();
    // A folder name that is no UTF-8 goes out as the very bytes it came in.
    QTest::newRow("36 bytes") << Composer([](PeerMessenger& m) { m.GetSharedFilesInFolder("bob", "m\xe9tal\\live"); })
                              << PeerWire().U32(36).U32(0).Bytes("m\xe9tal\\live").Data();
    // After the code comes a fixed 1, then the transfer number, which composedMessages sets to 1.
    // The name's length is written out as 8 to pin down that it counts bytes. The size does not
    // fit in 32 bits and so needs the 64-bit field.
    QTest::newRow("40") << Composer([=](PeerMessenger& m) { m.RequestUpload("bob", nonAscii, 1234567890123); })
                        << PeerWire().U32(40).U32(1).U32(1).U32(8).Raw("b\xc3\xa4r.mp3").I64(1234567890123).Data();
    // With the flag false the size 5 is not sent. With true, as in the next row, it follows as 8
    // bytes.
    QTest::newRow("41 accept") << Composer([](PeerMessenger& m) { m.AcceptTransferRequest("bob", 9, false, 5); })
                               << PeerWire().U32(41).U32(9).U8(1).Data();
    QTest::newRow("41 accept with size") << Composer([](PeerMessenger& m) { m.AcceptTransferRequest("bob", 9, true, 5); })
                                         << PeerWire().U32(41).U32(9).U8(1).I64(5).Data();
    QTest::newRow("41 deny") << Composer([](PeerMessenger& m) { m.DenyTransferRequest("bob", 9, "Queued"); })
                             << PeerWire().U32(41).U32(9).U8(0).Str("Queued").Data();
    // An empty reason is still sent, as a length of 0, so a refusal keeps the same fields.
    QTest::newRow("41 deny, no reason") << Composer([](PeerMessenger& m) { m.DenyTransferRequest("bob", 9, ""); })
                                        << PeerWire().U32(41).U32(9).U8(0).U32(0).Data();
    // The path is compared byte for byte. Turning it into text and back would replace the bytes
    // that are not valid UTF-8.
    QTest::newRow("43 non-UTF-8 path") << Composer([](PeerMessenger& m) { m.QueueDownload("bob", "dir\\\xe9t\xe9.mp3"); })
                                       << PeerWire().U32(43).Bytes("dir\\\xe9t\xe9.mp3").Data();
    // The place is a signed 32-bit number, so a negative value must arrive unchanged.
    QTest::newRow("44") << Composer([=](PeerMessenger& m) { m.SendUploadPlaceInLine("bob", nonAscii, -2); })
                        << PeerWire().U32(44).Str(nonAscii).I32(-2).Data();
    QTest::newRow("50") << Composer([=](PeerMessenger& m) { m.DenyUpload("bob", nonAscii, "Banned"); })
                        << PeerWire().U32(50).Str(nonAscii).Str("Banned").Data();
    QTest::newRow("60") << Composer([=](PeerMessenger& m) { m.QueueUpload("bob", nonAscii, 77); })
                        << PeerWire().U32(60).Str(nonAscii).I64(77).Data();
    // A body built by the caller is queued as it is, with nothing added in front.
    QTest::newRow("to user") << Composer([](PeerMessenger& m) {
        MemStream body;
        body.Write(quint32(9));
        body.Write(quint32(42));
        m.SendMessageToUser("bob", body);
    }) << PeerWire().U32(9).U32(42).Data();
}

void TestPeerMessenger::composedMessages()
{
    QFETCH(Composer, compose);
    QFETCH(QByteArray, expected);
    PeerTestBed bed;
    // Fixed so that the transfer number in the row for code 40 is known; the other rows do not
    // contain it.
    Settings::Set("transfer_req_counter", "1");
    compose(bed.Messenger());
    QCOMPARE(QueuedBody().toHex(), expected.toHex());
}

void TestPeerMessenger::transferRequestCounter_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<quint32>("first");
    QTest::addColumn<quint32>("second");
    QTest::addColumn<QString>("left");
    QTest::newRow("1") << "1" << 1u << 2u << "3";
    // The counter is 32 bits wide: 4294967295 is still handed out, the next number is 0, and 1 is
    // left for the following request.
    QTest::newRow("last number") << "4294967295" << 4294967295u << 0u << "1";
    // Text that is no number is read as 0, so counting starts there.
    QTest::newRow("not a number") << "x" << 0u << 1u << "2";
}

void TestPeerMessenger::transferRequestCounter()
{
    QFETCH(QString, stored);
    QFETCH(quint32, first);
    QFETCH(quint32, second);
    QFETCH(QString, left);
    PeerTestBed bed;
    Settings::Set("transfer_req_counter", stored);
    QCOMPARE(bed.Messenger().RequestUpload("bob", "a", 1), first);
    // Bytes 8 to 11 hold the number, after the code and the fixed 1. It must match the returned
    // one, since the caller uses it to recognise the answer. Taking the message out also empties
    // the queue.
    QCOMPARE(QueuedBody().mid(8, 4), PeerWire().U32(first).Data());
    QCOMPARE(bed.Messenger().RequestUpload("bob", "a", 1), second);
    // The setting holds the next number to give out, not the last one used.
    QCOMPARE(Settings::Get("transfer_req_counter"), left);
}

void TestPeerMessenger::folderRequestCounter()
{
    PeerTestBed bed;
    // Folder requests have a counter of their own, which starts at 0 and needs no setting.
    QCOMPARE(bed.Messenger().GetSharedFilesInFolder("bob", "a"), 0u);
    QCOMPARE(bed.Messenger().GetSharedFilesInFolder("bob", "b"), 1u);
    // Both were queued behind one connection attempt.
    QCOMPARE(d.GetType("unsent_message")->ItemCount(), size_t(2));
    // Two requests lead to only one pair of lines to the server: the second finds the attempt for
    // this user already under way and just joins the queue.
    QCOMPARE(bed.Link().m_lines, (QStringList{"18 100 bob P", "3 bob"}));
}

QTEST_GUILESS_MAIN(TestPeerMessenger)
#include "tst_peermessenger.moc"
