/*
 * Builds MP3 streams byte by byte and checks what SurveyMp3 reports for them. Header() and
 * FrameLength() give a frame its header bytes and size, Frame() and Stream() join frames into a
 * file's content, Write() puts that on disk, and Survey() turns the answer into one line of text
 * to compare. The remaining tests use encoded sample files, the quit request, and paths that are
 * no regular file. Generated streams share one fixture path, so each overwrites the one before.
 */
#include "shares/Mp3Survey.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// One run of identical frames: MPEG version (1, 2 or 25), protection bit,
// sample-rate index, channel mode, bitrate index and how many frames vote.
struct Run {
    int m_version;
    int m_protection;
    int m_sampleRate;
    int m_mode;
    int m_bitrateIndex;
    int m_frames;
};

// Both tables are indexed by the header's bitrate index. Index 0 is free format and gives 0, hence
// a FrameLength() of 0; index 15 has no entry and must not be used here.
const int kMpeg1Kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const int kMpeg2Kbps[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

QByteArray Header(const Run& i_run, int i_layerBits = 1)
{
    // The version field is 3 for MPEG-1, 2 for MPEG-2 and 0 for MPEG-2.5. For Cbr128() the header
    // is FF FA 90 40: 0xE0 | 3 << 3 | 1 << 1 is 0xFA, index 9 << 4 is 0x90, mode 1 << 6 is 0x40.
    const int versionBits = i_run.m_version == 1 ? 3 : i_run.m_version == 2 ? 2 : 0;
    QByteArray header(4, '\0');
    header[0] = char(0xFF);
    header[1] = char(0xE0 | versionBits << 3 | i_layerBits << 1 | i_run.m_protection);
    header[2] = char(i_run.m_bitrateIndex << 4 | i_run.m_sampleRate << 2);
    header[3] = char(i_run.m_mode << 6);
    return header;
}

int FrameLength(const Run& i_run)
{
    const int row = i_run.m_version == 1 ? 0 : i_run.m_version == 2 ? 1 : 2;
    const int kbps = i_run.m_version == 1 ? kMpeg1Kbps[i_run.m_bitrateIndex] : kMpeg2Kbps[i_run.m_bitrateIndex];
    // The division drops the fraction, and no padding byte is added because Header() leaves the
    // padding bit clear: 128 kbit/s at 44100 Hz gives 144000 * 128 / 44100 = 417 bytes. MPEG-2 and
    // 2.5 frames hold half as many samples, hence 72000.
    return (i_run.m_version == 1 ? 144000 : 72000) * kbps / kRates[row][i_run.m_sampleRate];
}

// A frame with the run's header and the payload byte repeated.
QByteArray Frame(const Run& i_run, const QByteArray& i_payload = QByteArray(1, '\0'))
{
    QByteArray frame = Header(i_run);
    // The payload must not be empty, or this loop would not end. A longer payload may overshoot
    // the frame, so the truncation sets the exact length.
    while (frame.size() < FrameLength(i_run))
        frame += i_payload;
    frame.truncate(FrameLength(i_run));
    return frame;
}

// Each run's frames, then one more that no header confirms (a gap of zero
// bytes follows it), so exactly the run's count of frames vote.
QByteArray Stream(const QList<Run>& i_runs, const QByteArray& i_payload = QByteArray(1, '\0'))
{
    QByteArray bytes;
    for (const Run& run : i_runs) {
        // The <= adds the closing frame: a run of 50 writes 51 frames, and the last one ends at
        // the zero gap instead of at a header.
        for (int frame = 0; frame <= run.m_frames; ++frame)
            bytes += Frame(run, i_payload);
        bytes += QByteArray(7, '\0');
    }
    return bytes;
}

Run Cbr128(int i_frames)
{
    return {1, 0, 0, 1, 9, i_frames};
}

Run Mpeg1(int i_bitrateIndex, int i_frames)
{
    return {1, 0, 0, 1, i_bitrateIndex, i_frames};
}

// The survey's answer as one comparable text, "none" without a result.
QString Survey(const QString& i_path)
{
    Mp3Summary summary;
    if (!SurveyMp3(i_path, nullptr, summary))
        return "none";
    // The third field is the sample-rate index, not the rate in Hz: an MPEG-1 file at 44100 Hz
    // reads "1 joint stereo 0 cbr 128".
    return QString("%1 %2 %3 %4 %5")
        .arg(summary.m_mpegVersion)
        .arg(summary.m_channelMode)
        .arg(summary.m_frequency)
        .arg(summary.m_isVBR ? "vbr" : "cbr")
        .arg(summary.m_bitrate);
}

QString Write(const QTemporaryDir& i_dir, const QByteArray& i_bytes)
{
    const QString path = i_dir.filePath("fixture.mp3");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(i_bytes) != i_bytes.size())
        qFatal("cannot write the fixture");
    return path;
}

} // namespace

class TestMp3Survey : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void generatedFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("result");
        const Run mpeg2{2, 0, 0, 3, 8, 40};
        const Run mpeg25{25, 0, 2, 3, 8, 40};
        const QByteArray fake320 = Header(Mpeg1(14, 0));
        QTest::newRow("constant 128") << Stream({Cbr128(50)}) << "1 joint stereo 0 cbr 128";
        // (10 * 128 + 5 * 160) / 15 is 138.67, reported as 138.
        QTest::newRow("mixed rates: truncated mean") << Stream({Mpeg1(9, 10), Mpeg1(10, 5)})
                                                     << "1 joint stereo 0 vbr 138";
        // One deviating frame in 100 still counts as constant, three in 200 do not. The means,
        // 128.32 and 128.48, both truncate to 128, so only the flag tells the two rows apart.
        QTest::newRow("1 % off: constant") << Stream({Mpeg1(9, 99), Mpeg1(10, 1)}) << "1 joint stereo 0 cbr 128";
        QTest::newRow("1.5 % off: variable") << Stream({Mpeg1(9, 197), Mpeg1(10, 3)})
                                             << "1 joint stereo 0 vbr 128";
        QTest::newRow("MPEG-2") << Stream({mpeg2}) << "2 mono 0 cbr 64";
        QTest::newRow("MPEG-2.5") << Stream({mpeg25}) << "none";
        // In a tie the MPEG-2.5 frames win the vote and there is no result; the survey does not
        // fall back to the MPEG-1 frames.
        QTest::newRow("MPEG-2.5 tied with MPEG-1") << Stream({mpeg25, Cbr128(40)}) << "none";
        QTest::newRow("version tie goes to MPEG-2") << Stream({Cbr128(40), mpeg2}) << "2 mono 0 cbr 64";
        // The tied runs differ in bitrate too, which shows that losing frames are left out of the
        // mean: 128 here, where both runs together would give 160.
        QTest::newRow("protection tie goes to 0")
            << Stream({{1, 1, 0, 1, 11, 20}, {1, 0, 0, 1, 9, 20}}) << "1 joint stereo 0 cbr 128";
        QTest::newRow("sample-rate tie goes up")
            << Stream({{1, 0, 0, 1, 9, 20}, {1, 0, 1, 1, 11, 20}}) << "1 joint stereo 1 cbr 192";
        QTest::newRow("channel tie goes up")
            << Stream({{1, 0, 0, 0, 9, 20}, {1, 0, 0, 2, 11, 20}, {1, 0, 0, 1, 10, 20}}) << "1 dual mono 0 cbr 192";
        // The frames are filled with 320 kbit/s headers at offsets divisible by four. Such a
        // header claims 1044 bytes, which leads one or two bytes past such an offset in a later
        // frame, so no header confirms it.
        QTest::newRow("sync pairs in the audio do not vote") << Stream({Cbr128(60)}, fake320)
                                                             << "1 joint stereo 0 cbr 128";
        QTest::newRow("junk and lone headers before the frames")
            << QByteArray(500, char(0xFF)) + fake320 + QByteArray(3, '\x11') + Stream({Cbr128(30)})
            << "1 joint stereo 0 cbr 128";
        // The cut frame claims 1044 bytes but has 100. Had it voted, the mean would be (30 * 128 +
        // 320) / 31 = 134.
        QTest::newRow("truncated last frame does not vote")
            << Frame(Cbr128(0)).repeated(30) + Frame(Mpeg1(14, 1)).left(100) << "1 joint stereo 0 cbr 128";
        QTest::newRow("free-format frames are never walked")
            << Header({1, 0, 0, 1, 0, 0}) + QByteArray(400, '\0') + Header({1, 0, 0, 1, 0, 0}) + QByteArray(400, '\0')
            << "none";
        // These frames are 417 bytes apart, just as Cbr128() frames are, so the layer bits alone
        // rule them out.
        QTest::newRow("Layer II frames only") << [] {
            QByteArray bytes;
            for (int frame = 0; frame < 20; ++frame)
                bytes += Header(Cbr128(0), 2) + QByteArray(413, '\0');
            return bytes;
        }() << "none";
        QTest::newRow("reserved fields") << [] {
            QByteArray bytes;
            for (const char b2 : {char(0xF0), char(0x9C)})
                for (int frame = 0; frame < 20; ++frame)
                    bytes += QByteArray("\xFF\xFB", 2) + b2 + QByteArray(414, '\0');
            return bytes;
        }() << "none";
        QTest::newRow("no sync pair") << QByteArray(5000, 'x') << "none";
        QTest::newRow("empty file") << QByteArray() << "none";
        // The first 64 KiB end 67 bytes into the 158th frame, so the step to the next header has
        // to carry over from one block to the next.
        QTest::newRow("frames across the 64 KiB blocks") << Stream({Cbr128(400)}) << "1 joint stereo 0 cbr 128";
    }

    void generatedFrames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, result);
        QCOMPARE(Survey(Write(m_dir, bytes)), result);
    }

    // Files as an encoder wrote them: constant rates are reported exactly,
    // variable ones within a kbit/s of the mean the encoder printed.
    void encodedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("head");
        QTest::addColumn<double>("kbps");
        QTest::newRow("constant 128, joint stereo") << "cbr128.mp3" << "1 joint stereo 0 cbr" << 128.0;
        QTest::newRow("constant 320 at 48 kHz") << "cbr320.mp3" << "1 stereo 1 cbr" << 320.0;
        QTest::newRow("constant 64, mono, 32 kHz") << "cbr64mono32k.mp3" << "1 mono 2 cbr" << 64.0;
        QTest::newRow("variable") << "vbr.mp3" << "1 joint stereo 0 vbr" << 76.2;
        QTest::newRow("MPEG-2 constant 64") << "mpeg2cbr64.mp3" << "2 mono 0 cbr" << 64.0;
        QTest::newRow("MPEG-2 variable") << "mpeg2vbr.mp3" << "2 mono 0 vbr" << 43.5;
        QTest::newRow("ID3v2 tag first") << "id3v2cbr128.mp3" << "1 joint stereo 0 cbr" << 128.0;
        QTest::newRow("junk before the first frame") << "junkcbr128.mp3" << "1 joint stereo 0 cbr" << 128.0;
    }

    void encodedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, head);
        QFETCH(double, kbps);
        const QString path = QFINDTESTDATA("data/" + file);
        QVERIFY(!path.isEmpty());
        const QString result = Survey(path);
        QVERIFY2(result.startsWith(head + ' '), qPrintable(result));
        const int bitrate = result.section(' ', -1).toInt();
        QVERIFY2(qAbs(bitrate - kbps) <= 1.0, qPrintable(result));
    }

    void mpeg25EncodedFileGivesNothing()
    {
        QCOMPARE(Survey(QFINDTESTDATA("data/mpeg25.mp3")), QString("none"));
    }

    // The quit request is asked between blocks: the survey stops at the
    // first block after it is raised, not at the end of the file.
    void quitStopsBetweenBlocks()
    {
        // 2601 frames of 417 bytes and the gap make 1084624 bytes, about 16.5 blocks, so a survey
        // that runs to the end asks more than 16 times.
        const QString path = Write(m_dir, Stream({Cbr128(2600)}));
        QVERIFY(QFileInfo(path).size() > 16 * 65536);
        int asked = 0;
        Mp3Summary summary;
        QVERIFY(!SurveyMp3(path, [&] { return ++asked >= 3; }, summary));
        QCOMPARE(asked, 3);
        asked = 0;
        QVERIFY(SurveyMp3(path, [&] { return ++asked > 1000; }, summary));
        QVERIFY(asked > 16);
    }

    void onlyReadableRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
    }

    // A FIFO in a file's place is not waited on.
    void onlyReadableRegularFiles()
    {
        QFETCH(QString, kind);
        const QString path = m_dir.filePath("special-" + kind);
        // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so
        // a survey that waited would hang the test. The "missing" kind creates nothing.
        if (kind == "fifo")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        QCOMPARE(Survey(path), QString("none"));
    }
};

QTEST_APPLESS_MAIN(TestMp3Survey)
#include "tst_mp3survey.moc"
