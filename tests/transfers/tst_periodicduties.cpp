// The transfer queues' half-minute duties, driven by the shared timer's
// fired ticks and an injected clock: stalled upload negotiations, the
// download queue and place-in-line requests to online users, and the end
// of the run once the user asked to finish the uploads. Real shares on
// disk, the real peer messenger and fake peers on loopback.
#include "peers/PeerCodes.h"
#include "store/TextDate.h"
#include "store/TimerManager.h"
#include "support/FakeClock.h"
#include "support/PeerTestBed.h"
#include "support/TimerTicks.h"
#include "support/UploadBed.h"

#include <QtEndian>
#include <QtTest>

namespace {

const QDateTime kTen(QDate(2014, 2, 3), QTime(10, 0));

Item User(const QString& i_name)
{
    return d.GetType("user")->GetItem(Value(i_name));
}

void SetOnline(const QString& i_user, bool i_online)
{
    if (i_online)
        User(i_user) += d.GetType("is_online")->GetGlobalNullItem();
    else
        User(i_user).Disconnect("is_online");
}

void Tick()
{
    FireTimer(TimerManager::Obj()->everyHalfMinute);
}

// A message this side sends after the tick: whatever the tick sent to the
// same peer arrives before it.
QByteArray Marker()
{
    return PeerWire().U32(PM_UPLOAD_PLACE_IN_LINE).Str("marker").U32(7);
}

// The frames the peer receives up to the marker, as "code name" lines.
QStringList UpToMarker(UploadBed& io_bed, FakePeer& io_peer, const QString& i_user)
{
    io_bed.Messenger().SendUploadPlaceInLine(i_user, "marker", 7);
    QStringList frames;
    QByteArray frame;
    while (io_peer.WaitForFrame(frame) && frame != Marker()) {
        const quint32 length = qFromLittleEndian<quint32>(frame.constData() + 4);
        frames << QString("%1 %2").arg(qFromLittleEndian<quint32>(frame.constData())).arg(
                      QString::fromUtf8(frame.mid(8, int(length))));
    }
    return frames;
}

// Fires the half-minute timer inside the application's event loop, then
// asks the loop to end with 7: the loop returns 0 when the tick ended it.
// Running the application's own loop clears its quit flag afterwards.
int TickInApplication()
{
    QObject guard;
    QMetaObject::invokeMethod(
        &guard,
        [&guard] {
            Tick();
            QMetaObject::invokeMethod(&guard, [] { QCoreApplication::exit(7); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return QCoreApplication::exec();
}

} // namespace

class TestPeriodicDuties : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("HOME", QDir::tempPath().toUtf8()); }

    void stalledNegotiation_data();
    void stalledNegotiation();
    void downloadRequests_data();
    void downloadRequests();
    void longQueueOverSeveralTurns();
    void finishUploadsAndQuit_data();
    void finishUploadsAndQuit();
};

// An upload of a.bin to bob in the phase, its status changed at the given
// time after 10:00; b.bin waits behind it for the one slot. The tick comes
// at the given time after 10:00.
void TestPeriodicDuties::stalledNegotiation_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("changedMs");
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<bool>("aborted");
    QTest::newRow("requesting, 29.999 s") << "requesting" << 0 << 29999 << false;
    QTest::newRow("requesting, 30.000 s") << "requesting" << 0 << 30000 << true;
    QTest::newRow("connecting, 29.999 s") << "connecting" << 0 << 29999 << false;
    QTest::newRow("connecting, 30.000 s") << "connecting" << 0 << 30000 << true;
    // The stored time has whole seconds: 29.3 s after a change at 10:00:00.7.
    QTest::newRow("changed late in its second") << "requesting" << 700 << 30000 << true;
    QTest::newRow("change time ahead of the clock") << "requesting" << 0 << -5000 << false;
}

void TestPeriodicDuties::stalledNegotiation()
{
    QFETCH(QString, phase);
    QFETCH(int, changedMs);
    QFETCH(int, tickMs);
    QFETCH(bool, aborted);
    FakeClock clock(kTen.addMSecs(changedMs));
    PeerLogRecorder log;
    UploadBed bed;
    Settings::Set("show_diagnostics", "yes");
    bed.Share({{"a.bin", 10}, {"b.bin", 20}});
    bed.Manager().SetUploadSlots(1);
    SetOnline("bob", true);
    auto peer = bed.Connect("bob");
    bed.Ask(*peer, bed.Wire("a.bin"));
    QByteArray frame;
    QVERIFY(peer->WaitForFrame(frame));
    const quint32 request = qFromLittleEndian<quint32>(frame.constData() + 8);
    bed.Ask(*peer, bed.Wire("b.bin"));
    if (phase == "connecting")
        bed.Answer(*peer, request, true);
    const Item upload = UploadBed::EntryOf("bob", bed.Wire("a.bin"));
    QCOMPARE(upload["upload_entry_status"].AsString(), phase);
    QCOMPARE(UpToMarker(bed, *peer, "bob"), QStringList());

    clock.Set(kTen.addMSecs(tickMs));
    Tick();
    const QString line = QString("Upload of a.bin to bob timed out in %1 phase, aborting").arg(phase);
    const QStringList sent = UpToMarker(bed, *peer, "bob");
    if (aborted) {
        QCOMPARE(upload["upload_entry_status"].AsString(), QString("aborted"));
        QCOMPARE(log.Count(line), 1);
        // The failure notice, then the next upload takes the free slot.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0], QString("%1 %2").arg(PM_UPLOAD_FAILED).arg(bed.Wire("a.bin")));
        QVERIFY(sent[1].startsWith(QString::number(PM_TRANSFER_REQUEST) + " "));
        QCOMPARE(UploadBed::EntryOf("bob", bed.Wire("b.bin"))["upload_entry_status"].AsString(),
                 QString("requesting"));
    } else {
        QCOMPARE(upload["upload_entry_status"].AsString(), phase);
        QCOMPARE(log.Count(line), 0);
        QCOMPARE(sent, QStringList());
    }
}

// Bob's downloads z.bin then a.bin (in that order) were queued with him at
// 10:00 when he came online, and d.bin stays denied. Two ticks follow, at
// the given time after 10:00 and 30 s later; each row gives what bob
// receives at each ("43" queue requests, "51" place-in-line requests).
void TestPeriodicDuties::downloadRequests_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("tickMs");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    const QStringList places{"51 S\\z.bin", "51 S\\a.bin"};
    const QStringList queue{"43 S\\z.bin", "43 S\\a.bin"};
    QTest::newRow("599999 ms: places only") << "" << qint64(599999) << places << queue;
    QTest::newRow("600000 ms: asked again, places at the next tick") << "" << qint64(600000) << queue << places;
    QTest::newRow("request time ahead of the clock") << "" << qint64(-60000) << QStringList() << QStringList();
    QTest::newRow("a download from bob running") << "downloading" << qint64(36000000) << QStringList() << QStringList();
    QTest::newRow("bob offline") << "offline" << qint64(36000000) << QStringList() << QStringList();
}

void TestPeriodicDuties::downloadRequests()
{
    QFETCH(QString, setup);
    QFETCH(qint64, tickMs);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    FakeClock clock(kTen);
    UploadBed bed;
    Settings::Set("download_folder", bed.Shares().T("dl"));
    auto peer = bed.Connect("bob");
    TransferQueueManager& manager = bed.Manager();
    const Item z = manager.AddDownload("bob", "z.bin", "S", 100, false, 0, "");
    manager.AddDownload("bob", "a.bin", "S", 100, false, 0, "");
    const Item denied = manager.AddDownload("bob", "d.bin", "S", 100, false, 0, "");
    manager.SetDownloadEntryStatus(denied, "denied");
    if (setup == "downloading")
        manager.SetDownloadEntryStatus(manager.AddDownload("bob", "r.bin", "S", 100, false, 0, ""), "downloading");
    SetOnline("bob", true);
    QCOMPARE(UpToMarker(bed, *peer, "bob"), (QStringList{"43 S\\z.bin", "43 S\\a.bin"}));
    if (setup == "offline")
        SetOnline("bob", false);

    int place = 0;
    for (const QStringList& expected : {first, second}) {
        clock.Set(kTen.addMSecs(tickMs));
        tickMs += 30000;
        // The messenger keeps a connection that was active since the clock moved.
        peer->SendFrame(PeerWire().U32(PM_UPLOAD_PLACE_IN_LINE).Str("S\\z.bin").U32(quint32(++place)));
        QVERIFY(QTest::qWaitFor([&] { return z["place_in_line"].AsInt() == place; }, 5000));
        Tick();
        QCOMPARE(UpToMarker(bed, *peer, "bob"), expected);
    }
    QCOMPARE(denied["download_entry_status"].AsString(), QString("denied"));
}

// Forty users with ten downloads each: the tick answers at once and the
// rest follows over later turns of the event loop. A second tick while the
// first one's work goes on lets it finish first; every user is asked once.
void TestPeriodicDuties::longQueueOverSeveralTurns()
{
    FakeClock clock(kTen);
    PeerLogRecorder log;
    UploadBed bed;
    Settings::Set("show_diagnostics", "yes");
    Settings::Set("download_folder", bed.Shares().T("dl"));
    TransferQueueManager& manager = bed.Manager();
    constexpr int kUsers = 40;
    for (int user = 0; user < kUsers; ++user) {
        for (int file = 0; file < 10; ++file)
            manager.AddDownload(QString("u%1").arg(user), QString("f%1.bin").arg(file).toStdString(), "S", 100, false,
                                0, "");
        SetOnline(QString("u%1").arg(user), true);
    }
    clock.AdvanceSecs(600);
    const QString asked = ToTextDate(clock.CurrentDateTime());
    Tick();
    QVERIFY(manager.IsRunningHalfMinuteDuties());
    Tick();
    QVERIFY(QTest::qWaitFor([&] { return !manager.IsRunningHalfMinuteDuties(); }, 5000));
    for (int user = 0; user < kUsers; ++user) {
        const QString name = QString("u%1").arg(user);
        QCOMPARE(log.Count(QString("Requeueing downloads from user %1").arg(name)), 2);
        QCOMPARE(User(name)["last_queue_request_time"].AsString(), asked);
        QCOMPARE(User(name)["next_place_in_line_request_time"].AsString(),
                 ToTextDate(clock.CurrentDateTime().addSecs(30)));
    }
    QCOMPARE(log.Count("Requesting place in line for download of f0.bin from u0"), 0);
}

// Bob's upload negotiation timed out at 10:00:30 (the last upload status
// change); with the setting as given, the tick comes the given time later.
// (A waiting upload keeps the program running: see the transfer queue's
// own tests.)
void TestPeriodicDuties::finishUploadsAndQuit_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("300.999 s idle") << "" << 300999 << 7;
    QTest::newRow("301.000 s idle") << "" << 301000 << 0;
    QTest::newRow("setting off") << "off" << 3600000 << 7;
    QTest::newRow("no upload changed in this run") << "none" << 0 << 0;
}

void TestPeriodicDuties::finishUploadsAndQuit()
{
    QFETCH(QString, setup);
    QFETCH(int, idleMs);
    QFETCH(int, exitCode);
    FakeClock clock(kTen);
    UploadBed bed;
    if (setup != "none") {
        bed.Share({{"a.bin", 10}});
        SetOnline("bob", true);
        auto peer = bed.Connect("bob");
        bed.Ask(*peer, bed.Wire("a.bin"));
        QByteArray frame;
        QVERIFY(peer->WaitForFrame(frame));
        clock.AdvanceSecs(30);
        Tick();
        QCOMPARE(UploadBed::EntryOf("bob", bed.Wire("a.bin"))["upload_entry_status"].AsString(), QString("aborted"));
        clock.AdvanceMSecs(idleMs);
    }
    QCOMPARE(Settings::GetUnsaved("last_upload_state_change").isEmpty(), setup == "none");
    Settings::SetUnsaved("finish_uploads_and_quit", setup == "off" ? "no" : "yes");
    QCOMPARE(TickInApplication(), exitCode);
}

QTEST_GUILESS_MAIN(TestPeriodicDuties)
#include "tst_periodicduties.moc"
