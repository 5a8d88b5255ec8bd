#include "store/Clock.h"
#include "store/DataSaver.h"
#include "store/LogSink.h"
#include "store/Settings.h"
#include "store/SnapshotFiles.h"

#include <QProcess>
#include <QtTest>
#include <csignal>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

class FixedClock : public Clock {
public:
    QDateTime m_now;
    explicit FixedClock(const QDateTime& i_now) : m_now(i_now) { Clock::Install(this); }
    ~FixedClock() override { Clock::Install(nullptr); }
    QDateTime CurrentDateTime() const override { return m_now; }
    qint64 CurrentMSecsSinceEpoch() const override { return m_now.toMSecsSinceEpoch(); }
};

class Listener : public DataLoadedEventHandler {
public:
    QStringList m_calls;
    void DataLoaded() override { m_calls << "DataLoaded"; }
    void NoData() override { m_calls << "NoData"; }
};

class RecordingSink : public LogSink {
public:
    QStringList m_lines;
    bool AppendLine(const QString&, const QString& i_line) override
    {
        m_lines << i_line;
        return false;
    }
};

// A snapshot image written by hand.
class Image {
public:
    Image& Int(qint32 i_value)
    {
        for (int n = 0; n < 4; ++n)
            m_bytes += char((quint32(i_value) >> (8 * n)) & 0xff);
        return *this;
    }
    Image& Flag(char i_flag)
    {
        m_bytes += i_flag;
        return *this;
    }
    Image& Str(const QByteArray& i_bytes) { return Int(i_bytes.size()).Raw(i_bytes); }
    Image& Raw(const QByteArray& i_bytes)
    {
        m_bytes += i_bytes;
        return *this;
    }
    QByteArray m_bytes;
};

// The program's schema as far as these tests need it; the saver is made anew.
void DeclareSchema(DataSaver& io_saver)
{
    Settings::DeclareTypes();
    Type* user = d.NewType("user", Primary, false, true);
    Type* note = d.NewType("user_note", Secondary, false, true);
    Type* room = d.NewType("room", Primary, false, true);
    Type* flag = d.NewType("is_online", Tertiary, true, true);
    user->RelateToType(note, One, One, false);
    user->RelateToType(room, Many, Many, false);
    user->RelateToType(flag, Many, One, false);
    io_saver.AddSavedType("global");
    io_saver.AddSavedByConnectionType("global_value", "global");
    io_saver.AddSavedType("user_note");
    io_saver.AddSavedByConnectionType("user", "user_note");
}

// A saved type related to itself and to "user", for graphs larger than the
// writer's buffers and batches.
Type* DeclarePeers(DataSaver& io_saver)
{
    Type* peer = d.NewType("peer", Secondary, false, true);
    peer->RelateToType(peer, Many, Many, false);
    peer->RelateToType(d.GetType("user"), Many, Many, false);
    io_saver.AddSavedType("peer");
    io_saver.AddSavedByConnectionType("user", "peer");
    return peer;
}

// Thousands of peers connected at random (among themselves and to users),
// and notes longer than the write buffer, up to the longest a snapshot holds.
void BuildLargeGraph(Type* ip_peer)
{
    constexpr int peers = 6000;
    std::vector<Item> items;
    for (int n = 0; n < peers; ++n)
        items.push_back(ip_peer->NewItem(Value("peer" + std::to_string(n))));
    std::mt19937 random(5);
    for (int n = 0; n < peers; ++n) {
        const Item& other = items[random() % peers];
        if (other != items[n])
            items[n] += other;
        if (n % 7 == 0)
            items[n] += Item("user", Value(n % 50));
    }
    Item("user", "long") += Item("user_note", Value(std::string(100000, 'l')));
    Item("user", "longest") += Item("user_note", Value(std::string(maxSnapshotString, 'm')));
}

// The whole store in the snapshot format, encoded the plain way: every type
// in name order with its items in identity order, numbered from 1 across the
// file, then every connection once as (smaller id, larger id), ascending.
QByteArray PlainEncoding()
{
    Data::TypeMap types;
    d.GetTypes(types);
    Image image;
    image.Int(int(types.size()));
    std::map<const ItemBody*, qint32> ids;
    for (const auto& entry : types) {
        std::vector<const ItemBody*> items;
        entry.second->ForEachItem([&](const ItemBody* ip_body) { items.push_back(ip_body); });
        std::sort(items.begin(), items.end());
        image.Str(QByteArray::fromStdString(entry.first)).Flag(entry.second->IsNull() ? 1 : 0).Int(int(items.size()));
        for (const ItemBody* body : items) {
            const qint32 id = qint32(ids.size() + 1);
            ids.emplace(body, id);
            image.Int(id);
            if (!entry.second->IsNull())
                image.Str(QByteArray::fromStdString(body->GetValue().Bytes()));
        }
    }
    std::set<std::pair<qint32, qint32>> pairs;
    for (const auto& entry : ids)
        for (const auto& group : entry.first->Connections())
            for (const Item& other : group.second) {
                const qint32 otherId = ids.at(other.Body());
                pairs.emplace(std::min(entry.second, otherId), std::max(entry.second, otherId));
            }
    image.Int(int(pairs.size()));
    for (const auto& pair : pairs)
        image.Int(pair.first).Int(pair.second);
    return image.m_bytes;
}

// Each peer's value with the values of everything connected to it.
std::map<std::string, std::set<std::string>> PeerNeighbours()
{
    std::map<std::string, std::set<std::string>> neighbours;
    d.GetType("peer")->ForEachItem([&](const ItemBody* ip_body) {
        std::set<std::string>& mine = neighbours[ip_body->GetValue().Bytes()];
        for (const auto& group : ip_body->Connections())
            for (const Item& other : group.second)
                mine.insert(other.GetType()->Name() + ":" + other.AsStdString());
    });
    return neighbours;
}

QStringList Names(const QString& i_folder)
{
    return QDir(i_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void SetAge(const QString& i_path, qint64 i_secondsFromNow)
{
    const time_t when = time_t(QDateTime::currentSecsSinceEpoch() + i_secondsFromNow);
    struct utimbuf times{when, when};
    QCOMPARE(::utime(QFile::encodeName(i_path).constData(), &times), 0);
}

int Mode(const QString& i_path)
{
    struct stat status;
    return ::stat(QFile::encodeName(i_path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// Child processes of the fresh-process tests.
int RunChild(const QByteArray& i_mode, const QString& i_prefix)
{
    DataSaver saver;
    DeclareSchema(saver);
    Settings::Set("server_port", "80"); // the default a start writes before the load
    if (i_mode == "read") {
        saver.Load(i_prefix);
        std::printf("%s\n", qPrintable(Settings::Get("server_port")));
        return 0;
    }
    // "saveloop": a sizeable graph, saved again and again until killed.
    Settings::Set("server_port", "2345");
    for (int n = 0; n < 30000; ++n)
        Item("user", Value(n)) += Item("user_note", Value("note " + std::to_string(n)));
    saver.Save(i_prefix);
    std::printf("saved\n");
    std::fflush(stdout);
    for (;;)
        saver.Save(i_prefix);
}

} // namespace

// Snapshots: what is saved, how files rotate, how loading falls back, and
// that no failure loses the saved state.
class TestDataSaver : public QObject {
    Q_OBJECT

    QScopedPointer<QTemporaryDir> m_home;
    QScopedPointer<DataSaver> m_saver;
    Listener m_listener;
    RecordingSink m_sink;

    QString Folder() const { return m_home->path() + "/home"; }
    QString Prefix() const { return Folder() + "/.Larkspur"; }
    QStringList Snapshots() const
    {
        QStringList paths;
        for (const SnapshotEntry& entry : ListSnapshots(Folder(), ".Larkspur", SnapshotTrust::OwnFolder))
            paths << entry.m_path;
        return paths;
    }

    // Empties the store as a new start does: schema, saver, listener, a default.
    void FreshStart()
    {
        m_saver.reset();
        d.Reset();
        m_saver.reset(new DataSaver);
        DeclareSchema(*m_saver);
        m_saver->AddDataLoadedEventHandler(&m_listener);
        m_listener.m_calls.clear();
        m_sink.m_lines.clear();
        Settings::Set("show_diagnostics", "yes");
        Settings::Set("server_port", "80");
    }

    // Saves a snapshot whose "marker" setting tells it apart.
    QString SaveMarked(const QString& i_marker)
    {
        Settings::Set("marker", i_marker);
        const QStringList before = Snapshots();
        m_saver->Save(Prefix());
        const QStringList after = Snapshots();
        for (const QString& path : after)
            if (!before.contains(path))
                return path;
        return QString();
    }

    QString LoadedMarker()
    {
        FreshStart();
        m_saver->Load(Prefix());
        return Settings::Get("marker");
    }

    static QByteArray Read(const QString& i_path)
    {
        QFile file(i_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void Write(const QString& i_path, const QByteArray& i_bytes)
    {
        QFile file(i_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(i_bytes), qint64(i_bytes.size()));
    }

private slots:
    void initTestCase() { InstallLogSink(&m_sink); }
    void init()
    {
        m_home.reset(new QTemporaryDir);
        QVERIFY(QDir().mkpath(Folder()));
        FreshStart();
    }
    void cleanupTestCase()
    {
        InstallLogSink(nullptr);
        m_saver.reset();
        d.Reset();
    }

    // Only the saved part comes back, every connection among it, and the
    // saved value replaces the default.
    void roundTrip()
    {
        Settings::Set("server_port", "2345");
        Settings::Set("use_upnp", "yes");
        Settings::Set("minimize_to_tray", "yes"); // shares the value item "yes"
        Settings::SetUnsaved("session", "unsaved text");
        d.GetType("global_value")->GetItem("orphan value");
        Item ann("user", "ann");
        ann += Item("user_note", "friend");
        ann += Item("room", "lobby");
        ann.NewItem("is_online");
        Item("user", "bob"); // no note: not saved

        m_saver->Save(Prefix());
        QCOMPARE(Snapshots().size(), 1);
        FreshStart();
        m_saver->Load(Prefix());

        QCOMPARE(m_listener.m_calls, QStringList{"DataLoaded"});
        QCOMPARE(Settings::Get("server_port"), QString("2345"));
        QCOMPARE(Settings::Key("server_port").GetItemCount("global_value"), 1);
        QCOMPARE(Settings::Get("use_upnp"), QString("yes"));
        QCOMPARE(Settings::Get("minimize_to_tray"), QString("yes"));
        QCOMPARE(Settings::Key("use_upnp")["global_value"], Settings::Key("minimize_to_tray")["global_value"]);
        QVERIFY(d.GetType("global_value")->HasItem("orphan value").IsNull());
        QVERIFY(d.GetType("global_value")->HasItem("unsaved text").IsNull());
        QVERIFY(d.GetType("global_value")->HasItem("80").IsNull() == false); // the default stays, unconnected
        QCOMPARE(Item("user", "ann")["user_note"].AsString(), QString("friend"));
        QVERIFY(d.GetType("user")->HasItem("bob").IsNull());
        QCOMPARE(int(d.GetType("room")->ItemCount()), 0);
        QCOMPARE(int(d.GetType("is_online")->ItemCount()), 0);
    }

    // A settings change saved by one process is read back by a fresh one.
    void freshProcessReadsSettings()
    {
        Settings::Set("server_port", "2345");
        m_saver->Save(Prefix());
        QProcess child;
        child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LK_SNAPSHOT_CHILD", "read");
        env.insert("LK_SNAPSHOT_PREFIX", Prefix());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), QString("2345"));
    }

    // A process killed while it saves never leaves the next start without its settings.
    void killDuringSaveKeepsSettings()
    {
        for (int delayMs : {5, 40, 120, 300}) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("LK_SNAPSHOT_CHILD", "saveloop");
            env.insert("LK_SNAPSHOT_PREFIX", Prefix());
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), QStringList());
            QVERIFY(child.waitForReadyRead(60000));
            QCOMPARE(child.readLine().trimmed(), QByteArray("saved"));
            QTest::qWait(delayMs);
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(30000));
            FreshStart();
            m_saver->Load(Prefix());
            QCOMPARE(Settings::Get("server_port"), QString("2345"));
            QVERIFY(Snapshots().size() <= 4); // killed after the rename, before the pruning
            // The next save leaves nothing of the killed one behind.
            m_saver->Save(Prefix());
            const QStringList files = QDir(Folder()).entryList(QDir::Files | QDir::Hidden);
            QCOMPARE(files.size(), Snapshots().size());
        }
    }

    // Four older snapshots and a future-dated one: the two newest older ones
    // stay beside the new one, and the temporary file a killed save left is
    // removed; files of other names are never touched, nor a file of the
    // temporary's form that the saver cannot have made.
    void rotation()
    {
        const QString old = SaveMarked("old");
        const QByteArray bytes = Read(old);
        QFile::remove(old);
        const QStringList others = {".Larkspur-backup", ".Larkspur.bak", ".Larkspur.12x", "Larkspur.5",
                                    ".Larkspur.backup.tmp", ".Larkspur.a1B2c3.tmp",
                                    ".Larkspur.unfinished-save.a1B2c", ".Larkspur.unfinished-save.a1-2c3",
                                    ".Larkspur.unfinished-save.a1B2c3.tmp"};
        for (const QString& name : others)
            Write(Folder() + "/" + name, bytes);
        const QString shared = Folder() + "/.Larkspur.unfinished-save.Zz9Yy8";
        Write(shared, bytes);
        QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QString stale = Folder() + "/.Larkspur.unfinished-save.a1B2c3";
        Write(stale, bytes);
        QVERIFY(QFile::setPermissions(stale, QFile::ReadOwner | QFile::WriteOwner));
        for (int n = 1; n <= 5; ++n)
            Write(QString("%1.%2").arg(Prefix()).arg(1000 + n), bytes);
        for (int n = 1; n <= 4; ++n)
            SetAge(QString("%1.%2").arg(Prefix()).arg(1000 + n), -1000 + 100 * n);
        SetAge(Prefix() + ".1005", 86400);

        const QString fresh = SaveMarked("new");
        QVERIFY(!fresh.isEmpty());
        QCOMPARE(Snapshots(), (QStringList{fresh, Prefix() + ".1004", Prefix() + ".1003"}));
        for (const QString& name : others)
            QVERIFY2(QFile::exists(Folder() + "/" + name), qPrintable(name));
        QVERIFY(QFile::exists(shared));
        QVERIFY(!QFile::exists(stale));
        QCOMPARE(LoadedMarker(), QString("new"));
    }

    // A clock that stands still still gives every save its own name.
    void sameMillisecondNames()
    {
        FixedClock clock(QDateTime::currentDateTime().addSecs(10));
        const QString first = SaveMarked("first");
        const QString second = SaveMarked("second");
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        QVERIFY(first != second);
        QCOMPARE(Snapshots().size(), 2);
        QCOMPARE(LoadedMarker(), QString("second"));
    }

    // A newest snapshot cut at any byte is skipped for the older one, and
    // nothing of it reaches the store.
    void truncatedNewestFallsBack()
    {
        const QString older = SaveMarked("older");
        SetAge(older, -100);
        Settings::Set("extra", "only in the newest");
        const QString newest = SaveMarked("newest");
        const QByteArray full = Read(newest);
        QVERIFY(full.size() > 20);
        for (int length = 0; length < full.size(); ++length) {
            Write(newest, full.left(length));
            QCOMPARE(LoadedMarker(), QString("older"));
            QCOMPARE(m_listener.m_calls, QStringList{"DataLoaded"});
            QVERIFY(d.GetType("global_value")->HasItem("only in the newest").IsNull());
        }
    }

    // Every snapshot bad: the store stays as it was, listeners hear DataLoaded
    // and NoData, then Load throws. No snapshot at all: the same without the throw.
    void allBadOrNone()
    {
        Write(Prefix() + ".100", QByteArray());
        Write(Prefix() + ".200", Image().Int(1).Str("global").Flag(0).Int(1).Int(1).Int(-1).m_bytes);
        Settings::Set("server_port", "80");
        bool threw = false;
        try {
            m_saver->Load(Prefix());
        } catch (const DataLoadFailure&) {
            threw = true;
        }
        QVERIFY(threw);
        QCOMPARE(m_listener.m_calls, (QStringList{"DataLoaded", "NoData"}));
        QCOMPARE(Settings::Get("server_port"), QString("80"));

        QFile::remove(Prefix() + ".100");
        QFile::remove(Prefix() + ".200");
        FreshStart();
        m_saver->Load(Prefix());
        QCOMPARE(m_listener.m_calls, (QStringList{"DataLoaded", "NoData"}));
    }

    // Hand-made images: bounds, skipped types, trailing bytes, huge counts.
    void imageParsing_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("portAfter");
        auto setting = [](const QByteArray& i_value) {
            // "global" key "server_port" (id 1) and a "global_value" (id 2), connected.
            return Image().Int(2).Str("global").Flag(0).Int(1).Int(1).Str("server_port")
                .Str("global_value").Flag(0).Int(1).Int(2).Raw(i_value);
        };
        QTest::newRow("empty file") << QByteArray() << false << "80";
        QTest::newRow("empty graph") << Image().Int(0).Int(0).m_bytes << true << "80";
        QTest::newRow("value") << setting(Image().Str("2345").m_bytes).Int(1).Int(1).Int(2).m_bytes << true << "2345";
        QTest::newRow("string count 0") << setting(Image().Int(0).m_bytes).Int(1).Int(1).Int(2).m_bytes << true << "";
        QTest::newRow("string count -1") << setting(Image().Int(-1).m_bytes).Int(1).Int(1).Int(2).m_bytes << false << "80";
        QTest::newRow("string count 0x100001")
            << setting(Image().Int(0x100001).Raw(QByteArray(0x100001, 'a')).m_bytes).Int(1).Int(1).Int(2).m_bytes << false
            << "80";
        QTest::newRow("value cut at NUL") << setting(Image().Str(QByteArray("99\0zz", 5)).m_bytes).Int(1).Int(1).Int(2).m_bytes
                                          << true << "99";
        QTest::newRow("trailing bytes ignored")
            << setting(Image().Str("2345").m_bytes).Int(1).Int(1).Int(2).Raw("garbage").m_bytes << true << "2345";
        QTest::newRow("missing connection count") << setting(Image().Str("2345").m_bytes).m_bytes << false << "80";
        QTest::newRow("huge item count") << Image().Int(1).Str("user").Flag(0).Int(0x7fffffff).Int(1).m_bytes << false
                                         << "80";
        QTest::newRow("huge connection count") << Image().Int(0).Int(0x7fffffff).Int(1).Int(2).m_bytes << false << "80";
        QTest::newRow("undeclared type and its connections skipped")
            << Image().Int(2).Str("global").Flag(0).Int(1).Int(1).Str("server_port")
                   .Str("gone").Flag(1).Int(1).Int(2)
                   .Int(1).Int(1).Int(2).m_bytes
            << true << "80";
        QTest::newRow("repeated id: the later record wins")
            << Image().Int(3).Str("global").Flag(0).Int(1).Int(1).Str("server_port")
                   .Str("global_value").Flag(0).Int(1).Int(2).Str("111")
                   .Str("global_value").Flag(0).Int(1).Int(2).Str("2345")
                   .Int(1).Int(1).Int(2).m_bytes
            << true << "2345";
        QTest::newRow("ids out of order")
            << Image().Int(2).Str("global_value").Flag(0).Int(2).Int(9).Str("2345").Int(4).Str("7")
                   .Str("global").Flag(0).Int(1).Int(5).Str("server_port")
                   .Int(2).Int(5).Int(9).Int(5).Int(4).m_bytes
            << true << "2345";
        QTest::newRow("connection to an unknown id") << setting(Image().Str("2345").m_bytes).Int(2).Int(1).Int(9).Int(1).Int(2).m_bytes
                                                     << true << "2345";
    }
    void imageParsing()
    {
        QFETCH(QByteArray, image);
        QFETCH(bool, loads);
        QFETCH(QString, portAfter);
        const size_t before = d.GetType("global")->ItemCount() + d.GetType("global_value")->ItemCount();
        bool loaded = true;
        try {
            LoadSnapshotBytes(reinterpret_cast<const unsigned char*>(image.constData()), size_t(image.size()), d);
        } catch (const DataLoadFailure&) {
            loaded = false;
        }
        QCOMPARE(loaded, loads);
        QCOMPARE(Settings::Get("server_port"), portAfter);
        if (!loads)
            QCOMPARE(d.GetType("global")->ItemCount() + d.GetType("global_value")->ItemCount(), before);
    }

    // A save whose writes fail part-way keeps every earlier snapshot loadable,
    // leaves no stray file and logs the failure; the newest snapshot survives
    // even when a clock set back makes it look future-dated.
    void writeFailureKeepsSnapshots()
    {
        SetAge(SaveMarked("first"), -200);
        SetAge(SaveMarked("second"), 86400);
        const QStringList before = Names(Folder());
        for (int n = 0; n < 2000; ++n)
            Item("user", Value(n)) += Item("user_note", Value(std::string(1000, 'x') + std::to_string(n)));
        struct rlimit saved;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        limited.rlim_cur = 100000;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        m_saver->Save(Prefix());
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);

        QCOMPARE(Names(Folder()), before);
        QVERIFY(m_sink.m_lines.join("\n").contains("Failure to save configuration data"));
        QCOMPARE(LoadedMarker(), QString("second"));
    }

    // Snapshots are readable by the user alone, and so are the folders made for them.
    void privateModes()
    {
        const mode_t oldMask = ::umask(0);
        const QString nested = m_home->path() + "/a/b/.Larkspur";
        m_saver->Save(nested);
        ::umask(oldMask);
        QCOMPARE(Mode(m_home->path() + "/a"), 0700);
        QCOMPARE(Mode(m_home->path() + "/a/b"), 0700);
        const QStringList files = QDir(m_home->path() + "/a/b").entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 1);
        QCOMPARE(Mode(m_home->path() + "/a/b/" + files[0]), 0600);
    }

    // The folder above is read only for a regular file of this user that
    // nobody else can write.
    void legacyFolderTrust_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("loads");
        QTest::newRow("own private file") << "private" << true;
        QTest::newRow("group-writable") << "group" << false;
        QTest::newRow("world-writable") << "world" << false;
        QTest::newRow("symbolic link") << "link" << false;
        QTest::newRow("someone else's") << "foreign" << false;
    }
    void legacyFolderTrust()
    {
        QFETCH(QString, kind);
        QFETCH(bool, loads);
        const QString made = SaveMarked("legacy");
        const QString legacy = m_home->path() + "/.Larkspur.500";
        if (kind == "link") {
            QVERIFY(QFile::link(made, legacy));
        } else {
            QVERIFY(QFile::rename(made, legacy));
            if (kind == "group")
                QCOMPARE(::chmod(QFile::encodeName(legacy).constData(), 0620), 0);
            if (kind == "world")
                QCOMPARE(::chmod(QFile::encodeName(legacy).constData(), 0602), 0);
            if (kind == "foreign") {
                if (::geteuid() != 0)
                    QSKIP("giving a file away needs root");
                QCOMPARE(::chown(QFile::encodeName(legacy).constData(), 4242, 4242), 0);
            }
        }
        if (kind == "link")
            QVERIFY(QFile::rename(made, m_home->path() + "/elsewhere"));
        QVERIFY(Snapshots().isEmpty());
        QCOMPARE(LoadedMarker(), loads ? QString("legacy") : QString());
        QCOMPARE(m_listener.m_calls, loads ? QStringList{"DataLoaded"} : (QStringList{"DataLoaded", "NoData"}));
    }

    // A saved connection between types no longer related is skipped and logged.
    void unrelatedConnectionSkipped()
    {
        Item("user", "ann") += Item("user_note", "friend");
        Settings::Set("server_port", "2345");
        m_saver->Save(Prefix());

        m_saver.reset();
        d.Reset();
        m_saver.reset(new DataSaver);
        Settings::DeclareTypes();
        Settings::Set("show_diagnostics", "yes");
        d.NewType("user", Primary, false, true);
        d.NewType("user_note", Secondary, false, true); // no longer related to "user"
        m_sink.m_lines.clear();
        m_saver->Load(Prefix());
        QCOMPARE(Settings::Get("server_port"), QString("2345"));
        QVERIFY(d.GetType("user")->HasItem("ann").IsNotNull());
        QVERIFY(d.GetType("user_note")->HasItem("friend").IsNotNull());
        QVERIFY(m_sink.m_lines.join("\n").contains("\"user\" and \"user_note\""));
    }

    // A value longer than a reader accepts is left out with a log line; the
    // snapshot stays readable.
    void overlongValueLeftOut()
    {
        Settings::Set("server_port", "2345");
        Item("user", "ann") += Item("user_note", Value(std::string(0x100001, 'n')));
        Item("user", "bob") += Item("user_note", "short");
        m_saver->Save(Prefix());
        QVERIFY(m_sink.m_lines.join("\n").contains("\"user_note\""));
        FreshStart();
        m_saver->Load(Prefix());
        QCOMPARE(m_listener.m_calls, QStringList{"DataLoaded"});
        QCOMPARE(Settings::Get("server_port"), QString("2345"));
        QCOMPARE(Item("user", "bob")["user_note"].AsString(), QString("short"));
        QVERIFY(Item("user", "ann")["user_note"].IsNull());
        QCOMPARE(int(d.GetType("user_note")->ItemCount()), 1);
    }

    // A graph larger than the writer's buffer and batches is written exactly
    // as the format lays it out, and a save of it loads back whole.
    void largeGraph()
    {
        BuildLargeGraph(DeclarePeers(*m_saver));
        const QString dump = m_home->path() + "/dump.bin";
        QVERIFY(m_saver->SaveAll(dump));
        QVERIFY(Read(dump) == PlainEncoding());

        const auto before = PeerNeighbours();
        m_saver->Save(Prefix());
        FreshStart();
        DeclarePeers(*m_saver);
        m_saver->Load(Prefix());
        QCOMPARE(m_listener.m_calls, QStringList{"DataLoaded"});
        QVERIFY(PeerNeighbours() == before);
        QCOMPARE(Item("user", "longest")["user_note"].AsStdString(), std::string(maxSnapshotString, 'm'));
    }

    // The dump holds every type, with the password masked; an unwritable path fails.
    void saveAllDump()
    {
        Settings::Set("password", "s3cret!");
        Item("user", "bob") += Item("room", "lobby");
        const QString dump = m_home->path() + "/dump.bin";
        QVERIFY(m_saver->SaveAll(dump));
        QCOMPARE(Mode(dump), 0600);
        const QByteArray bytes = Read(dump);
        QVERIFY(!bytes.contains("s3cret!"));
        QVERIFY(bytes.contains("********"));
        FreshStart();
        LoadSnapshotBytes(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), d);
        QVERIFY(Item("user", "bob").IsConnected(Item("room", "lobby")));
        QVERIFY(!m_saver->SaveAll(m_home->path() + "/missing/dump.bin"));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray child = qgetenv("LK_SNAPSHOT_CHILD");
    if (!child.isEmpty())
        return RunChild(child, qEnvironmentVariable("LK_SNAPSHOT_PREFIX"));
    TestDataSaver test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datasaver.moc"
