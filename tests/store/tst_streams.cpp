/*
 * Pins down the byte format of the store's streams and the behaviour of the in-memory one. Several
 * tests are table-driven: a _data function fills rows, some holding Writer and Reader functions,
 * and the test of the same name runs them, so one body serves many value types. Small helpers turn
 * bytes into a stream and back, which lets expectations be written as hex. The scrambling tests
 * draw their key from a scripted random source, so the resulting bytes can be predicted. The last
 * test sends a few values through a file instead of memory.
 */
#include "store/Data.h"
#include "store/ExtendedAsciiTranslator.h"
#include "store/MemStream.h"
#include "store/QFileStreamer.h"
#include "store/Settings.h"
#include "store/UserStats.h"
#include "support/FakeRandomSource.h"

#include <QTemporaryFile>
#include <cstring>
#include <QtTest>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>

using Writer = std::function<bool(OutputStream&)>;
using Reader = std::function<bool(InputStream&)>;
// QtTest keeps row values by meta-type, so both function types must be declared before addColumn
// and QFETCH can use them. The macro specialises a Qt template and therefore has to stay outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Reader)

namespace {

// Copies everything written, counted from the start of the buffer, so bytes that were already read
// are still included. Tests that have read a key off first must skip it themselves.
QByteArray Contents(const MemStream& i_stream)
{
    return QByteArray(i_stream.GetBuffer(), i_stream.GetBufferLength());
}

// Writing moves only the write end, so the returned stream is ready to read from the first byte.
MemStream StreamOf(const QByteArray& i_bytes)
{
    MemStream stream;
    stream.WriteBuffer(i_bytes.constData(), static_cast<unsigned long>(i_bytes.size()));
    return stream;
}

// Lets the stream encode the number, least significant byte first: 0x20001 becomes 01 00 02 00.
// The golden rows check that order against literal hex.
QByteArray Le32(quint32 i_value)
{
    MemStream stream;
    stream.Write(i_value);
    return Contents(stream);
}

// Has to stay above Expect: the template finds it by ordinary lookup where it is defined, and
// argument-dependent lookup does not search an unnamed namespace.
bool operator==(const UserStats& a, const UserStats& b)
{
    return a.m_averageSpeed == b.m_averageSpeed && a.m_count64 == b.m_count64
        && a.m_sharedFileCount == b.m_sharedFileCount && a.m_count32 == b.m_count32;
}

UserStats MakeStats(qint32 i_speed, qint64 i_count64, qint32 i_files, qint32 i_count32)
{
    UserStats stats;
    stats.m_averageSpeed = i_speed;
    stats.m_count64 = i_count64;
    stats.m_sharedFileCount = i_files;
    stats.m_count32 = i_count32;
    return stats;
}

// A reader that expects exactly this value back.
template <class T>
Reader Expect(const T& i_expected)
{
    // The expected value is captured by copy because the reader runs after the _data function has
    // returned. A failed read and a wrong value both give false.
    return [i_expected](InputStream& io_stream) {
        T value{};
        return io_stream.Read(value) && value == i_expected;
    };
}

// A row whose value is written to the given bytes and read back as i_readBack.
template <class T, class U = T>
void AddGolden(const char* i_name, const T& i_value, const char* i_hex, const U& i_readBack)
{
    QTest::newRow(i_name) << Writer([i_value](OutputStream& io_stream) { return io_stream.Write(i_value); })
                          << QByteArray::fromHex(i_hex) << Expect(i_readBack);
}

template <class T>
void AddGolden(const char* i_name, const T& i_value, const char* i_hex)
{
    // For values that survive the round trip unchanged, the written value is also the expected
    // one.
    AddGolden(i_name, i_value, i_hex, i_value);
}

// A row that only reads the given bytes.
template <class T>
void AddDecode(const char* i_name, const char* i_hex, const T& i_expected)
{
    // An empty Writer tests as false, which makes goldenBytes skip its writing half. This suits
    // bytes that are readable but that Write would not produce.
    QTest::newRow(i_name) << Writer() << QByteArray::fromHex(i_hex) << Expect(i_expected);
}

// The key schedule written out byte by byte, to check the fast one against.
QByteArray ScheduleReference(const QByteArray& i_content, quint32 i_key)
{
    QByteArray out = i_content;
    quint32 key = i_key;
    for (int p = 0; p < out.size(); ++p) {
        // The key turns before bytes 0, 4, 8 and so on, so even the first group uses a rotated
        // key. Key 0x01020304 becomes 0x02040608, and the first four bytes are XORed with 08, 06,
        // 04 and 02.
        if (p % 4 == 0)
            key = MemStream::BitRotateLeft(key, 1);
        out[p] = char(out[p] ^ char(key >> (8 * (p % 4))));
    }
    return out;
}

// Gives the same bytes for the same size, starting 0b, 30, 55. As 37 is odd, 256 neighbouring
// positions hold 256 different values, so a lost, shifted or swapped byte shows up in a
// comparison.
QByteArray PatternBytes(int i_size)
{
    QByteArray bytes(i_size, '\0');
    for (int p = 0; p < i_size; ++p)
        bytes[p] = char((p * 37 + 11) & 0xFF);
    return bytes;
}

} // namespace

// The wire encodings, their bounds, and the shared in-memory stream.
class TestStreams : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each data row too, not just once per test function.
    void init()
    {
        d.Reset();
        Settings::DeclareTypes();
    }
    void cleanupTestCase() { d.Reset(); }

    void goldenBytes_data()
    {
        QTest::addColumn<Writer>("write");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Reader>("read");

        AddGolden("bool true", true, "01");
        AddGolden("bool false", false, "00");
        // Any non-zero byte is meant to read as true, but true is written as 01, so this row can
        // only be decoded.
        AddDecode("bool from 07", "07", true);
        AddGolden("u8", quint8(0xAB), "ab");
        AddGolden("u16", quint16(0x0102), "0201");
        AddGolden("i32 -2", qint32(-2), "feffffff");
        AddGolden("u32 top bit", quint32(0x80000000u), "00000080");
        AddGolden("i64 258", qint64(258), "0201000000000000");
        AddGolden("i64 -1", qint64(-1), "ffffffffffffffff");
        AddGolden("str empty", QString(), "00000000");
        // The length counts encoded bytes, not characters: one character here gives length 2.
        AddGolden("str utf8", QStringLiteral("\u00e9"), "02000000c3a9");
        // The writer stops at the first U+0000, so five characters go in and only two are counted
        // and sent.
        AddGolden("str cut at U+0000", QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), "020000006162", QStringLiteral("ab"));
        // Byte strings go out as they are: ff is not valid UTF-8 and still passes unchanged.
        AddGolden("bstr raw", std::string("\xff\x01", 2), "02000000ff01");
        // The explicit size 3 keeps the NUL inside the std::string. Reading yields only "a", yet
        // goldenBytes also requires that all three content bytes were consumed, so whatever
        // follows in a message stays aligned.
        AddGolden("bstr NUL kept on write, cut on read", std::string("a\0b", 3), "03000000610062",
                  std::string("a"));
        AddGolden("list of i32", std::list<qint32>{1, -1}, "0200000001000000ffffffff");
        AddGolden("QStringList", QStringList{QStringLiteral("x")}, "010000000100000078");
        AddGolden("set of bstr in order", std::set<std::string>{"b", "a"}, "02000000010000006101000000" "62");
        // The count of 2 describes the entries sent, not the size of the result: both are read,
        // and one "x" remains.
        AddDecode("set collapses duplicates", "02000000010000007801000000" "78", std::set<QString>{"x"});
        // Entries go out in key order, each key followed by its value, so key 1 comes first
        // although key 2 was listed first.
        AddGolden("map i32 to bstr", std::map<qint32, std::string>{{2, "b"}, {1, "a"}},
                  "0200000001000000010000006102000000010000006" "2");
        AddDecode("map keeps the later value", "02000000010000000100000061010000000100000062",
                  std::map<qint32, std::string>{{1, "b"}});
        // 2234 is 0x08BA, hence ba 08 00 00 after the reversed bytes of 0x7F000001.
        AddGolden("pair u32 i32", std::pair<quint32, qint32>(0x7F000001u, 2234), "0100007fba080000");
        AddGolden("user stats", MakeStats(1, 2, 3, 4), "01000000" "0200000000000000" "03000000" "04000000");
    }
    // Writing and reading are checked separately against the row's bytes. The reader is not fed
    // the writer's output, because matching mistakes on both sides would then cancel out.
    void goldenBytes()
    {
        QFETCH(Writer, write);
        QFETCH(QByteArray, bytes);
        QFETCH(Reader, read);
        if (write) {
            MemStream out;
            QVERIFY(write(out));
            QCOMPARE(Contents(out).toHex(), bytes.toHex());
        }
        MemStream in = StreamOf(bytes);
        QVERIFY(read(in));
        // Bytes left over would mean the reader took less than the encoding holds, and the next
        // field would start in the wrong place.
        QCOMPARE(in.GetPendingReadLength(), 0);
    }

    // A length or count is refused above 0x20000 taken as unsigned, after its
    // four bytes were consumed; nothing else is read and containers stay empty.
    void bounds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Reader>("read");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("pendingAfter");

        // A refusal that touched the target reads as an acceptance here.
        const Reader str = [](InputStream& s) {
            QString v = "old";
            return s.Read(v) || v != "old";
        };
        const Reader bstr = [](InputStream& s) { std::string v; return s.Read(v); };
        const Reader list = [](InputStream& s) {
            // Starts with an element so that a refused read must also have emptied the list, not
            // merely added nothing.
            std::list<qint32> v{7};
            return s.Read(v) || !v.empty();
        };
        const Reader set = [](InputStream& s) { std::set<qint32> v; return s.Read(v); };
        const Reader map = [](InputStream& s) { std::map<qint32, qint32> v; return s.Read(v); };
        auto row = [](const char* name, const QByteArray& bytes, const Reader& read, bool accepted, int pendingAfter) {
            QTest::newRow(name) << bytes << read << accepted << pendingAfter;
        };
        // One byte longer than the limit, so the 0x20001 rows have their whole content present and
        // can fail only because of the bound, not for lack of data.
        const QByteArray body(0x20001, 'a');
        const QByteArray ints(0x20001 * 4, '\1');
        row("str 0x20000", Le32(0x20000) + body.left(0x20000), str, true, 0);
        row("str 0x20001", Le32(0x20001) + body, str, false, 0x20001);
        // As a signed number this length is negative and would slip past a plain "greater than the
        // limit" test. The four bytes still pending show that only the length was consumed.
        row("str top bit", Le32(0x80000000u) + "abcd", str, false, 4);
        row("str 0xffffffff", Le32(0xFFFFFFFFu) + "abcd", str, false, 4);
        row("bstr 0x20000", Le32(0x20000) + body.left(0x20000), bstr, true, 0);
        row("bstr 0x20001", Le32(0x20001) + body, bstr, false, 0x20001);
        row("list 0x20000", Le32(0x20000) + ints.left(0x20000 * 4), list, true, 0);
        row("list 0x20001", Le32(0x20001) + ints, list, false, ints.size());
        row("list -1", Le32(0xFFFFFFFFu) + "abcd", list, false, 4);
        row("set top bit", Le32(0x80000000u) + "abcd", set, false, 4);
        row("map 0x20001", Le32(0x20001) + "abcd", map, false, 4);
    }
    void bounds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Reader, read);
        QFETCH(bool, accepted);
        QFETCH(int, pendingAfter);
        MemStream in = StreamOf(bytes);
        QCOMPARE(read(in), accepted);
        QCOMPARE(in.GetPendingReadLength(), pendingAfter);
    }

    // A read of a fixed-size value is all or nothing: with three bytes pending, a four-byte read
    // fails, leaving both the target and the read position alone.
    void shortReadChangesNothing()
    {
        MemStream in = StreamOf(QByteArray::fromHex("0a0b0c"));
        qint32 value = 42;
        QVERIFY(!in.Read(value));
        QCOMPARE(value, 42);
        QCOMPARE(in.GetPendingReadLength(), 3);

        char raw[16] = {};
        // This size turns negative if it is narrowed to a 32-bit signed number, so it must be
        // compared before any such conversion.
        QVERIFY(!in.ReadBuffer(raw, 0x80000000ul));
        QVERIFY(!in.ReadBuffer(raw, 0x100000002ul)); // would pass if cut to 32 bits
        QCOMPARE(in.GetReadIndex(), 0);

        quint8 a = 0, b = 0, c = 0;
        // The same three bytes can still be read one at a time after the refusals.
        QVERIFY(in.Read(a) && in.Read(b) && in.Read(c));
        QCOMPARE(QList<int>({a, b, c}), QList<int>({0x0a, 0x0b, 0x0c}));

        QString text = "old";
        // The length 5 is within the bound but exceeds the four bytes present. The target string
        // must keep its old text.
        MemStream shortText = StreamOf(Le32(5) + "abcd");
        QVERIFY(!shortText.Read(text));
        QCOMPARE(text, QStringLiteral("old"));
    }

    // Containers and records keep what they read before the failure.
    void partialReadsKeepWhatWasRead()
    {
        // Announces three elements but holds two and a single byte of the third.
        MemStream list = StreamOf(Le32(3) + Le32(1) + Le32(2) + "\1");
        std::list<qint32> values;
        QVERIFY(!list.Read(values));
        QCOMPARE(values, (std::list<qint32>{1, 2}));

        // speed and 64-bit count are there, the file count is one byte short
        MemStream stats = StreamOf(QByteArray::fromHex("05000000" "0600000000000000" "070000"));
        // The value -1 marks fields that were not reached: 5 and 6 arrive, while the file count
        // and the field after it keep -1.
        UserStats record = MakeStats(-1, -1, -1, -1);
        QVERIFY(!record.Read(stats));
        QVERIFY(record == MakeStats(5, 6, -1, -1));
    }

    void copiesShareBufferAndPositions()
    {
        // Allocated on the heap so that it can be destroyed before the copy, which must keep the
        // shared buffer alive by itself.
        auto* original = new MemStream;
        original->Write(qint32(1));
        original->Write(qint32(2));
        MemStream copy = *original;
        qint32 value = 0;
        QVERIFY(original->Read(value));
        // Reading through the original moved the copy's position too: of eight bytes, four are
        // left. The write through the copy then raises the original's pending count to 8.
        QCOMPARE(copy.GetPendingReadLength(), 4);
        copy.Write(qint32(3));
        QCOMPARE(original->GetPendingReadLength(), 8);
        delete original;
        QVERIFY(copy.Read(value) && value == 2);
        QVERIFY(copy.Read(value) && value == 3);
    }

    void growth_data()
    {
        QTest::addColumn<QList<int>>("writes");
        QTest::addColumn<int>("ensured");
        QTest::addColumn<int>("capacity");
        QTest::newRow("new stream") << QList<int>{} << 0 << 256;
        QTest::newRow("255 bytes fit") << QList<int>{255} << 0 << 256;
        // The buffer grows as soon as the length would reach the capacity, not only when it would
        // pass it: 255 bytes stay in 256, but 256 bytes need 512.
        QTest::newRow("256 bytes double") << QList<int>{256} << 0 << 512;
        QTest::newRow("200 then 100") << QList<int>{200, 100} << 0 << 512;
        // Doubling repeats until the data fits: 256, 512, 1024, 2048.
        QTest::newRow("1025 bytes") << QList<int>{1025} << 0 << 2048;
        QTest::newRow("ensured exactly") << QList<int>{} << 1000 << 1000;
        // Doubling starts from the current capacity, so a buffer set to 1000 goes to 2000 rather
        // than to a power of two.
        QTest::newRow("ensured, then filled") << QList<int>{1000} << 1000 << 2000;
        QTest::newRow("ensure never shrinks") << QList<int>{} << 100 << 256;
    }
    void growth()
    {
        QFETCH(QList<int>, writes);
        QFETCH(int, ensured);
        QFETCH(int, capacity);
        MemStream stream;
        stream.EnsureBufferCapacity(ensured);
        QByteArray written;
        for (int size : writes) {
            const QByteArray piece = PatternBytes(size);
            QVERIFY(stream.WriteBuffer(piece.constData(), static_cast<unsigned long>(size)));
            written += piece;
        }
        QCOMPARE(stream.GetBufferCapacity(), capacity);
        // Checks that the earlier pieces were carried over when the buffer grew.
        QCOMPARE(Contents(stream), written);
        stream.Reset();
        QCOMPARE(stream.GetBufferLength(), 0);
        QCOMPARE(stream.GetBufferCapacity(), capacity);
    }

    void directFill()
    {
        MemStream stream;
        // The capacity must be ensured before the copy, since memcpy writes through a raw pointer
        // without a check. The bytes become readable only once AdvanceWriteIndex has counted them.
        stream.EnsureBufferCapacity(6);
        std::memcpy(stream.GetWriteBuffer(), "\2\0\0\0hi", 6);
        stream.AdvanceWriteIndex(6);
        std::string text;
        QVERIFY(stream.Read(text));
        QCOMPARE(text, std::string("hi"));
    }

    void codePageAppliesToStr_data()
    {
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QString>("expected");
        // The input's last byte, e9, is not valid UTF-8 on its own, so the text is decoded by code
        // page: U+00E9 in Latin-1, U+0449 in ISO-8859-5.
        QTest::newRow("none: Latin-1") << QByteArray() << QStringLiteral("abc\u00e9");
        QTest::newRow("ISO-8859-5") << QByteArray("ISO-8859-5") << QStringLiteral("abc\u0449");
        QTest::newRow("unknown name: Latin-1") << QByteArray("no-such-code-page") << QStringLiteral("abc\u00e9");
    }
    void codePageAppliesToStr()
    {
        QFETCH(QByteArray, codePage);
        QFETCH(QString, expected);
        // The translator is not handed to Read, yet its code page decides the result, so it has to
        // exist and be set before the read.
        ExtendedAsciiTranslator translator;
        translator.SetCodePage(codePage.toStdString());
        MemStream in = StreamOf(Le32(4) + "abc\xe9");
        QString text;
        QVERIFY(in.Read(text));
        QCOMPARE(text, expected);
    }

    void bitRotateLeft_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<int>("bits");
        QTest::addColumn<quint32>("expected");
        // The top bit comes back in at the bottom: 0x80000001 gives 2 plus the carried 1.
        QTest::newRow("carry") << 0x80000001u << 1 << 0x00000003u;
        QTest::newRow("by 8") << 0x12345678u << 8 << 0x34567812u;
        // Rotations by 0 and 32 are edge cases because shifting a 32-bit value by 32 is undefined
        // in C++.
        QTest::newRow("by 0") << 0x12345678u << 0 << 0x12345678u;
        QTest::newRow("by 32") << 0x12345678u << 32 << 0x12345678u;
    }
    void bitRotateLeft()
    {
        QFETCH(quint32, value);
        QFETCH(int, bits);
        QFETCH(quint32, expected);
        QCOMPARE(MemStream::BitRotateLeft(value, bits), expected);
    }

    // Key from four draws (r mod 256, first draw most significant), written
    // little-endian, then the content XOR the key rotated before every fourth byte.
    void obfuscateGolden()
    {
        FakeRandomSource random({0x101, 0x202, 0x303, 0x404});
        // Zero content leaves the key schedule itself visible. The key 0x01020304 goes first as 04
        // 03 02 01, then come its rotations 0x02040608 and 0x04080c10.
        MemStream stream = StreamOf(QByteArray(8, '\0'));
        stream.Obfuscate();
        QCOMPARE(random.DrawCount(), 4);
        QCOMPARE(Contents(stream).toHex(), QByteArray("04030201" "08060402" "100c0804"));
        QCOMPARE(stream.GetReadIndex(), 0);

        // Past the 128-byte period of the schedule, against the plain byte loop.
        const QByteArray content = PatternBytes(300);
        MemStream longer = StreamOf(content);
        longer.Obfuscate();
        QCOMPARE(random.DrawCount(), 8);
        quint32 key = 0;
        QVERIFY(longer.Read(key));
        QCOMPARE(key, 0x04040404u); // the script repeats its last number
        QCOMPARE(Contents(longer).mid(4).toHex(), ScheduleReference(content, key).toHex());
    }

    void obfuscateRoundTrip()
    {
        FakeRandomSource random({0xDEADBEEF, 0x1234567, 0xFF, 0x80});
        // 1001 is not a multiple of four, so the last key group covers a single byte.
        const QByteArray content = PatternBytes(1001);
        MemStream stream = StreamOf(content);
        MemStream before = stream;
        stream.Obfuscate();
        QCOMPARE(Contents(before), content); // copies made earlier keep the plain bytes

        quint32 key = 0;
        QVERIFY(stream.Read(key));
        QCOMPARE(key, 0xEF67FF80u);
        MemStream received = StreamOf(QByteArray(stream.GetReadBuffer(), stream.GetPendingReadLength()));
        received.Deobfuscate(key);
        QCOMPARE(Contents(received), content);
    }

    // The peer framing unscrambles the length field first and then the body,
    // continuing the same key schedule: the body's key is the key after its
    // first rotation.
    void receiverContinuesKeySchedule()
    {
        FakeRandomSource random({0x9A, 0xBC, 0xDE, 0xF0});
        const QByteArray body = PatternBytes(77);
        MemStream frame;
        frame.Write(quint32(body.size()));
        frame.WriteBuffer(body.constData(), static_cast<unsigned long>(body.size()));
        frame.Obfuscate();

        quint32 key = 0;
        QVERIFY(frame.Read(key));
        // The length field is exactly four bytes and so uses exactly one rotation: 0x9ABCDEF0
        // becomes 0x3579BDE1.
        const quint32 lengthKey = MemStream::BitRotateLeft(key, 1);
        quint32 scrambledLength = 0;
        QVERIFY(frame.Read(scrambledLength));
        QCOMPARE(int(scrambledLength ^ lengthKey), body.size());

        MemStream rest = StreamOf(QByteArray(frame.GetReadBuffer(), frame.GetPendingReadLength()));
        rest.Deobfuscate(lengthKey);
        QCOMPARE(Contents(rest), body);
    }

    void fileStreamer()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        QFileStreamer streamer(&file);
        QVERIFY(streamer.Write(qint32(-2)) && streamer.Write(QStringLiteral("x")) && streamer.Write(MakeStats(1, 2, 3, 4)));
        // Reading and writing share the file's one position, so it must go back to the start
        // first.
        QVERIFY(file.seek(0));
        qint32 number = 0;
        QString text;
        UserStats stats;
        QVERIFY(streamer.Read(number) && streamer.Read(text) && streamer.Read(stats));
        QCOMPARE(number, -2);
        QCOMPARE(text, QStringLiteral("x"));
        QVERIFY(stats == MakeStats(1, 2, 3, 4));
        // At the end of the file a read reports failure, and the streamer leaves the file open for
        // its owner.
        QVERIFY(!streamer.Read(number));
        QVERIFY(file.isOpen());

        // A second handle on the same file, opened without write access, makes the underlying
        // write fail, and the streamer must report that.
        QFile readOnly(file.fileName());
        QVERIFY(readOnly.open(QIODevice::ReadOnly));
        QFileStreamer refusing(&readOnly);
        QVERIFY(!refusing.Write(std::list<qint32>{1, 2}));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStreams)
#include "tst_streams.moc"
