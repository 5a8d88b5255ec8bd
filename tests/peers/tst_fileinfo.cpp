/*
 * Checks how a record is read from and written to bytes, how it sorts in a set and how it is built
 * from a shared file. Small builders put the input bytes together by hand and Describe turns a
 * record into one line of text, so rows compare bytes or text instead of fields. The decode rows
 * also check how many bytes stay unread, which shows where a failed read stopped. The shared-file
 * rows fill the global store d, which is reset before each of them.
 */
#include "peers/FileInfo.h"
#include "store/Data.h"
#include "store/MemStream.h"

#include <QtTest>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

using Attributes = std::initializer_list<std::pair<quint32, qint32>>;

// The parameter type picks the Write overload, so the result has four bytes whatever the value;
// Le64 gets its eight the same way.
QByteArray Le32(quint32 i_value)
{
    MemStream stream;
    stream.Write(i_value);
    return QByteArray(stream.GetBuffer(), stream.GetBufferLength());
}

QByteArray Le64(qint64 i_value)
{
    MemStream stream;
    stream.Write(i_value);
    return QByteArray(stream.GetBuffer(), stream.GetBufferLength());
}

// Puts the byte count in front: "mp3" gives 4 + 3 = 7 bytes, and empty input gives just a zero
// count.
QByteArray Counted(const QByteArray& i_bytes)
{
    return Le32(quint32(i_bytes.size())) + i_bytes;
}

QByteArray Pairs(Attributes i_attributes)
{
    // The count is of pairs, not bytes: {{0, 320}, {2, 1}} gives 4 + 2 * 8 = 20 bytes. Negative
    // values keep their bits through the cast, so -7 goes out as 0xFFFFFFF9.
    QByteArray bytes = Le32(quint32(i_attributes.size()));
    for (const auto& attribute : i_attributes)
        bytes += Le32(attribute.first) + Le32(quint32(attribute.second));
    return bytes;
}

// The wire form of one record, built by hand.
QByteArray Record(const QByteArray& i_name, qint64 i_size, const QByteArray& i_extension, Attributes i_attributes,
                  char i_present = 1)
{
    return QByteArray(1, i_present) + Counted(i_name) + Le64(i_size) + Counted(i_extension) + Pairs(i_attributes);
}

FileInfo MakeRecord(const std::string& i_name, qint64 i_size, const std::string& i_extension,
                    Attributes i_attributes)
{
    FileInfo info;
    info.m_name = i_name;
    info.m_size = i_size;
    info.m_attributes.m_extension = i_extension;
    // Copies the pairs, because an initializer_list only refers to an array that is gone once the
    // caller's statement ends.
    info.m_attributes.m_attributes.assign(i_attributes.begin(), i_attributes.end());
    return info;
}

// "name|size|extension|code:value,..." with long names shown by length.
QString Describe(const FileInfo& i_info)
{
    // Keeps the 0x20000-byte name out of the expected text, where it shows as <131072 bytes>.
    const QString name = i_info.m_name.size() > 64 ? QStringLiteral("<%1 bytes>").arg(i_info.m_name.size())
                                                   : QString::fromStdString(i_info.m_name);
    QStringList attributes;
    for (const auto& attribute : i_info.m_attributes.m_attributes)
        attributes << QStringLiteral("%1:%2").arg(attribute.first).arg(attribute.second);
    return QStringLiteral("%1|%2|%3|%4")
        .arg(name)
        .arg(i_info.m_size)
        .arg(QString::fromStdString(i_info.m_attributes.m_extension), attributes.join(','));
}

MemStream StreamOf(const QByteArray& i_bytes)
{
    MemStream stream;
    // Adds the bytes with no count in front, so a row decides exactly what the reader sees, down
    // to a cut-off field.
    stream.WriteBuffer(i_bytes.constData(), static_cast<unsigned long>(i_bytes.size()));
    return stream;
}

} // namespace

// The shared-file record: wire form, read bounds, set order and how it is
// built from a shared file.
class TestFileInfo : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { d.Reset(); }

    // Every row reads into a record that already holds "old|7|ogg|9:9", so
    // what a read keeps, replaces or leaves half-done shows.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("pendingAfter");
        const QByteArray mp3 = Record("a.mp3", 5, "mp3", {{0, 320}, {2, 1}});
        // Present byte, name "a" and size 5, 14 bytes in all. Rows built on it fail after the
        // size, so their records already show a and 5 while later fields may still be old.
        const QByteArray head = QByteArray(1, 1) + Counted("a") + Le64(5);
        const QByteArray big(0x20001, 'n');

        // A zero present byte is a successful read that changes nothing and leaves both z unread.
        // The length 3 is spelled out because the plain constructor would stop at the NUL.
        QTest::newRow("present 0 takes one byte") << QByteArray("\0zz", 3) << true << "old|7|ogg|9:9" << 2;
        QTest::newRow("present 1") << mp3 << true << "a.mp3|5|mp3|0:320,2:1" << 0;
        QTest::newRow("present 2 reads like 1") << Record("a.mp3", 5, "mp3", {{0, 320}}, 2) << true
                                                << "a.mp3|5|mp3|0:320" << 0;
        QTest::newRow("negative value") << Record("a", -1, "", {{1, -7}}) << true << "a|-1||1:-7" << 0;
        QTest::newRow("count 0 replaces the list") << Record("a", 5, "", {}) << true << "a|5||" << 0;
        QTest::newRow("NUL inside name") << Record(QByteArray("ab\0cd", 5), 5, "", {}) << true
                                         << QString::fromLatin1("ab\0cd|5||", 9) << 0;
        QTest::newRow("name 0x20000") << Record(big.left(0x20000), 5, "", {}) << true << "<131072 bytes>|5||" << 0;
        // Refused on the count alone: what stays unread is the whole name, 8 bytes of size and 4 +
        // 4 for the empty extension and list.
        QTest::newRow("name 0x20001") << Record(big, 5, "", {}) << false << "old|7|ogg|9:9" << 0x20001 + 8 + 8;
        // Taken as signed, this count would be negative and pass a plain upper bound; it must be
        // refused with abcd untouched.
        QTest::newRow("name top bit") << QByteArray(1, 1) + Le32(0x80000000u) + "abcd" << false << "old|7|ogg|9:9" << 4;
        QTest::newRow("extension 0x20001") << head + Le32(0x20001) + "x" << false << "a|5|ogg|9:9" << 1;
        // The old list is already gone when the count is refused, so 9:9 no longer shows, while
        // the new extension stays.
        QTest::newRow("count 0x20001") << head + Counted("mp3") + Le32(0x20001) << false << "a|5|mp3|" << 0;
        QTest::newRow("count -1") << head + Counted("") + Le32(0xFFFFFFFFu) << false << "a|5||" << 0;
        QTest::newRow("short: nothing") << QByteArray() << false << "old|7|ogg|9:9" << 0;
        // A number that is cut short is not consumed in part: two of its four bytes are there and
        // both stay pending.
        QTest::newRow("short: name length") << QByteArray("\1\5\0", 3) << false << "old|7|ogg|9:9" << 2;
        QTest::newRow("short: name") << QByteArray(1, 1) + Le32(5) + "ab" << false << "old|7|ogg|9:9" << 2;
        QTest::newRow("short: size") << QByteArray(1, 1) + Counted("a") + QByteArray("\5\0\0", 3) << false << "a|7|ogg|9:9" << 3;
        QTest::newRow("short: extension length") << head + "\3" << false << "a|5|ogg|9:9" << 1;
        QTest::newRow("short: count") << head + Counted("mp3") + QByteArray("\1\0", 2) << false << "a|5|mp3|" << 2;
        // The second pair has a code but no value. The first pair stays in the record, and the
        // lone code has been consumed, so nothing is pending.
        QTest::newRow("short: second pair") << head + Counted("mp3") + Le32(2) + Le32(0) + Le32(320) + Le32(2)
                                            << false << "a|5|mp3|0:320" << 0;
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        QFETCH(QString, record);
        QFETCH(int, pendingAfter);
        FileInfo info = MakeRecord("old", 7, "ogg", {{9, 9}});
        MemStream in = StreamOf(bytes);
        QCOMPARE(info.Read(in), ok);
        QCOMPARE(Describe(info), record);
        QCOMPARE(in.GetPendingReadLength(), pendingAfter);
    }

    // 5LL << 30 is 5368709120; cut to 32 bits it would come back as 1073741824. Code 1 appears
    // twice to show that equal codes are not merged and keep their order.
    void roundTripAbove4GiB()
    {
        const FileInfo original = MakeRecord("dir\\big.iso", 5LL << 30, "", {{1, -7}, {1, 3}});
        MemStream out;
        QVERIFY(original.Write(out));
        const QByteArray bytes(out.GetBuffer(), out.GetBufferLength());
        QCOMPARE(bytes.toHex(), Record("dir\\big.iso", 5LL << 30, "", {{1, -7}, {1, 3}}).toHex());
        FileInfo back;
        QVERIFY(back.Read(out));
        QCOMPARE(Describe(back), QStringLiteral("dir\\big.iso|5368709120||1:-7,1:3"));

        // A share list as peers send it: folders to sets of records, then the
        // (always empty) attribute table.
        FileInfoMap folders;
        folders["music\\rock"] = {MakeRecord("b.mp3", 1, "mp3", {{0, 128}}), original};
        folders["video"] = {MakeRecord("c", 6LL << 30, "", {})};
        MemStream list;
        QVERIFY(list.Write(folders) && list.Write(AttributeTranslationTable()));
        FileInfoMap foldersBack{{"stale", {}}};
        // Starts with an entry, so the table.empty() check below fails if Read merely adds to what
        // is there.
        AttributeTranslationTable table{{1, "stale"}};
        QVERIFY(list.Read(foldersBack) && list.Read(table));
        QCOMPARE(list.GetPendingReadLength(), 0);
        QVERIFY(table.empty());
        QStringList described;
        for (const auto& [folder, files] : foldersBack) {
            for (const FileInfo& file : files)
                described << QString::fromStdString(folder) + ": " + Describe(file);
        }
        QCOMPARE(described, QStringList({"music\\rock: b.mp3|1|mp3|0:128",
                                         "music\\rock: dir\\big.iso|5368709120||1:-7,1:3",
                                         "video: c|6442450944||"}));
    }

    // Records are ordered by name bytes (unsigned) and then by size; equal
    // name and size make one set member, the one inserted first. The first
    // record of a row has the extension "mp3", the second "ogg".
    void setOrder_data()
    {
        QTest::addColumn<QByteArray>("firstName");
        QTest::addColumn<qint64>("firstSize");
        QTest::addColumn<QByteArray>("secondName");
        QTest::addColumn<qint64>("secondSize");
        QTest::addColumn<QStringList>("members");
        QTest::newRow("prefix first") << QByteArray("abc") << 1LL << QByteArray("ab") << 1LL
                                      << QStringList{"ab|1|ogg|", "abc|1|mp3|"};
        // 0xC3 is 195 unsigned, above z at 122; as a signed char it would be -61 and sort first.
        QTest::newRow("bytes unsigned") << QByteArray("\xc3\xa9") << 1LL << QByteArray("z") << 1LL
                                        << QStringList{"z|1|ogg|", QString::fromUtf8("\xc3\xa9") + "|1|mp3|"};
        QTest::newRow("then size") << QByteArray("a") << 7LL << QByteArray("a") << 5LL
                                   << QStringList{"a|5|ogg|", "a|7|mp3|"};
        // Compared as unsigned, -1 would be the largest size and come last.
        QTest::newRow("size signed") << QByteArray("a") << 5LL << QByteArray("a") << -1LL
                                     << QStringList{"a|-1|ogg|", "a|5|mp3|"};
        QTest::newRow("same name and size") << QByteArray("a") << 5LL << QByteArray("a") << 5LL
                                            << QStringList{"a|5|mp3|"};
    }
    void setOrder()
    {
        QFETCH(QByteArray, firstName);
        QFETCH(qint64, firstSize);
        QFETCH(QByteArray, secondName);
        QFETCH(qint64, secondSize);
        QFETCH(QStringList, members);
        FileInfoSet set;
        set.insert(MakeRecord(firstName.toStdString(), firstSize, "mp3", {}));
        set.insert(MakeRecord(secondName.toStdString(), secondSize, "ogg", {}));
        QStringList described;
        for (const FileInfo& info : set)
            described << Describe(info);
        QCOMPARE(described, members);
    }

    void fromSharedFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("bitrate");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("record");
        // The suffix is matched in either case and stored in lower case. Code 0 carries the
        // bitrate, and code 2 is 1 for vbr.
        QTest::newRow("upper-case MP3") << "Song.MP3" << 1234LL << "320" << "vbr" << "pub|1234|mp3|0:320,2:1";
        QTest::newRow("mp3, constant bitrate") << "song.mp3" << 10LL << "128" << "cbr" << "pub|10|mp3|0:128,2:0";
        // A mode other than vbr gives 2:0, while the missing bitrate leaves code 0 out rather than
        // writing a zero.
        QTest::newRow("mp3, other mode") << "song.mp3" << 10LL << "" << "weird" << "pub|10|mp3|2:0";
        QTest::newRow("mp3, not surveyed") << "song.mp3" << 10LL << "" << "" << "pub|10|mp3|";
        // Just the last suffix counts: .txt gives an empty extension and no pairs, even though
        // bitrate and mode are set.
        QTest::newRow("not mp3") << "song.mp3.txt" << 10LL << "320" << "vbr" << "pub|10||";
        QTest::newRow("above 4 GiB") << "disk.iso" << (5LL << 30) << "" << "" << "pub|5368709120||";
    }
    void fromSharedFile()
    {
        QFETCH(QString, fileName);
        QFETCH(qint64, size);
        QFETCH(QString, bitrate);
        QFETCH(QString, mode);
        QFETCH(QString, record);
        // Drops the types and items of the row before, as the same type names are made again
        // below.
        d.Reset();
        Type* file = d.NewType("shared_file", Secondary, true, true);
        for (const char* attribute : {"shared_file_name", "shared_file_size", "bitrate", "bitrate_mode"})
            file->RelateToType(d.NewType(attribute, Tertiary, false, true), Many, One, false);

        // The handle is const, yet += can add links, because they go to the entry in the store.
        const Item item = file->NewItem();
        item += d.GetType("shared_file_name")->GetItem(Value(fileName));
        item += d.GetType("shared_file_size")->GetItem(Value(size));
        // An empty column leaves the attribute off altogether, so the row tests a missing value
        // and not an empty text.
        if (!bitrate.isEmpty())
            item += d.GetType("bitrate")->GetItem(Value(bitrate));
        if (!mode.isEmpty())
            item += d.GetType("bitrate_mode")->GetItem(Value(mode));
        // The record's name is the "pub" passed in; of the shared file's name only the extension
        // shows up.
        QCOMPARE(Describe(MakeSharedFileInfo(item, "pub")), record);
    }
};

QTEST_GUILESS_MAIN(TestFileInfo)
#include "tst_fileinfo.moc"
