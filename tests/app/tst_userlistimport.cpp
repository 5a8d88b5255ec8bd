// Import of the older client's user-list file: bounds on the count and the
// name lengths, nothing written unless the whole file was read, names taken
// as raw bytes cut at a NUL, and users already listed left as they were.
#include "support/ServerTestAccess.h"

#include "app/ConfigurationImporter.h"
#include "store/Data.h"
#include "store/ItemSet.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <limits>
#include <set>
#include <string>

namespace {

using Names = std::set<std::string>;

// Four bytes, lowest first, whatever the host's byte order: 1 gives 01 00 00 00 and -1 gives FF FF
// FF FF.
QByteArray Int32(qint32 i_value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(i_value, bytes.data());
    return bytes;
}

// The count, then each name as its u32 length and bytes.
QByteArray UserListFile(qint32 i_count, const QList<QByteArray>& i_names)
{
    // The count is written as given and not checked against the names, so that a row can make the
    // two disagree.
    QByteArray file = Int32(i_count);
    for (const QByteArray& name : i_names)
        file += Int32(qint32(name.size())) + name;
    return file;
}

// Each empty name still takes four zero length bytes in the file, so 131072 of them with the count
// make 524292 bytes.
QList<QByteArray> EmptyNames(int i_count)
{
    return QVector<QByteArray>(i_count).toList();
}

// The names of the users that have a user-list entry.
Names ListedUsers()
{
    Names names;
    for (const Item& user : d.GetType("in_user_list")->GetItems().GetItems("user"))
        names.insert(user.AsStdString());
    return names;
}

// Counts listed and unlisted users alike, so it also shows a user left behind without a user-list
// entry.
qint64 UserCount()
{
    return qint64(d.GetType("user")->GetItems().size());
}

} // namespace

// Lets a test column hold the set; it stands outside the unnamed namespace because it specialises
// a Qt template.
Q_DECLARE_METATYPE(Names)

class TestUserListImport : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

    // Reuses one path and truncates it, so no bytes of an earlier row remain. The file is closed
    // on return, before an import reads it. An empty string means the write failed.
    QString WriteFile(const QByteArray& i_contents)
    {
        const QString path = m_folder.filePath("kinroll.cfg");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(i_contents) != i_contents.size())
            return QString();
        return path;
    }

private slots:
    // Runs before each test function and each data row; missingFile relies on it to start with no
    // users.
    void init() { PrepareServerStore(); }

    void crafted_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("imported");
        QTest::addColumn<Names>("listed");

        const QByteArray longest(131072, 'n');
        QTest::newRow("count 0") << UserListFile(0, {}) << true << Names{};
        QTest::newRow("count 131072") << UserListFile(131072, EmptyNames(131072)) << true << Names{""};
        // All 131073 names are present, so the count alone can be the reason for the refusal.
        QTest::newRow("count 131073") << UserListFile(131073, EmptyNames(131073)) << false << Names{};
        QTest::newRow("count -1") << UserListFile(-1, {"alice"}) << false << Names{};
        QTest::newRow("most negative count") << UserListFile(std::numeric_limits<qint32>::min(), {"alice"}) << false << Names{};
        QTest::newRow("length 131072") << UserListFile(1, {longest}) << true << Names{longest.toStdString()};
        QTest::newRow("length 131073") << UserListFile(1, {longest + 'n'}) << false << Names{};
        // The length bytes are -1 when read as signed and 4294967295 as unsigned, while only five
        // bytes follow.
        QTest::newRow("length 0xFFFFFFFF") << Int32(1) + Int32(-1) + "alice" << false << Names{};
        QTest::newRow("empty file") << QByteArray() << false << Names{};
        // The explicit size keeps the zero byte, at which a plain C string would end.
        QTest::newRow("short count") << QByteArray("\x01\x00", 2) << false << Names{};
        // The third length promises five bytes and two follow; alice and bob, though complete,
        // must not be listed either.
        QTest::newRow("ends inside the 3rd name") << UserListFile(3, {"alice", "bob"}) + Int32(5) + "ca" << false << Names{};
        QTest::newRow("ends inside the 3rd length") << UserListFile(3, {"alice", "bob"}) + QByteArray("\x05\x00", 2) << false
                                                    << Names{};
        QTest::newRow("fewer names than counted") << UserListFile(3, {"alice", "bob"}) << false << Names{};
        QTest::newRow("repeated name") << UserListFile(3, {"bob", "alice", "bob"}) << true << Names{"alice", "bob"};
        // The first name is the six bytes e, v, e, NUL, i, l. Cut at the NUL it equals the second,
        // so one user results.
        QTest::newRow("NUL inside a name") << UserListFile(2, {QByteArray("eve\0il", 6), "eve"}) << true << Names{"eve"};
        QTest::newRow("zero-length name") << UserListFile(1, {""}) << true << Names{""};
        // The byte E9 followed by a t is not valid UTF-8, so a conversion through UTF-8 would
        // change the name.
        QTest::newRow("raw bytes kept") << UserListFile(1, {"\xe9t\xe9"}) << true << Names{"\xe9t\xe9"};
        QTest::newRow("trailing bytes") << UserListFile(1, {"alice"}) + "garbage after the list" << true << Names{"alice"};
    }

    void crafted()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, imported);
        QFETCH(Names, listed);
        const QString path = WriteFile(file);
        QVERIFY(!path.isEmpty());
        const qint64 usersBefore = UserCount();

        QCOMPARE(ConfigurationImporter::ImportUserList(path), imported);
        QCOMPARE(ListedUsers(), listed);
        // The listed names would not reveal users created without an entry before the import gave
        // up; the total does.
        if (!imported)
            QCOMPARE(UserCount(), usersBefore);
    }

    void missingFile()
    {
        QVERIFY(!ConfigurationImporter::ImportUserList(m_folder.filePath("absent.cfg")));
        QCOMPARE(UserCount(), 0);
    }

    // Users already listed keep their entry and its groups; users known but
    // not listed, and unknown users, are added.
    void listedUsersKeepTheirEntries()
    {
        const Item carol = d.GetType("user")->GetItem(Value("carol"));
        const Item entry = carol.NewItem("in_user_list");
        entry.Connect(d.GetType("user_list_group")->GetItem(Value("friends")));
        // Called just to make frank exist, known but without a user-list entry.
        d.GetType("user")->GetItem(Value("frank"));

        QVERIFY(ConfigurationImporter::ImportUserList(WriteFile(UserListFile(3, {"frank", "carol", "dave"}))));

        QCOMPARE(ListedUsers(), (Names{"carol", "dave", "frank"}));
        // Compares the item itself, so an entry deleted and made anew under the same name would
        // fail.
        QCOMPARE(carol["in_user_list"], entry);
        QCOMPARE(entry["user_list_group"].AsString(), QString("friends"));
        QCOMPARE(d.GetType("user")->HasItem(Value("dave"))["in_user_list"].GetItemCount("user_list_group"), qint64(0));
        // Counts entries rather than names: a second entry for carol would vanish in the set
        // compared above, but would make four here.
        QCOMPARE(d.GetType("in_user_list")->GetItems().size(), size_t(3));
    }
};

QTEST_MAIN(TestUserListImport)
#include "tst_userlistimport.moc"
