// Replays the peer frames fuzz corpus through the fuzz target's own entry point,
// so every build checks that no saved input crashes or trips a check.

#include "fuzz/fuzz_peer_frames.cpp"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestFuzzReplayPeerFrames : public QObject {
    Q_OBJECT

private slots:
    void replay_data()
    {
        QTest::addColumn<QString>("path");
        const QString folder = QFINDTESTDATA("../../fuzz/corpus/peer_frames");
        QVERIFY2(!folder.isEmpty(), "corpus folder not found");
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
        QVERIFY(!files.isEmpty());
        for (const QFileInfo& file : files)
            QTest::newRow(qPrintable(file.fileName())) << file.absoluteFilePath();
    }
    void replay()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()),
                                         std::size_t(input.size())),
                 0);
    }
};

QTEST_GUILESS_MAIN(TestFuzzReplayPeerFrames)
#include "tst_fuzzreplay_peer_frames.moc"
