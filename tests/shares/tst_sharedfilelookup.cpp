/*
 * Checks how SharedFoldersManager finds a shared file by a peer's path and how it indexes the
 * words of file paths. Some tests link records directly in the global store d through
 * MakeRecord(), which needs no files on disk; others let the harness make real files and share
 * their folder, so that the scan builds the records. Each test gets its own harness from init(),
 * and Manager() is valid only between init() and cleanup().
 */
#include "support/SharesHarness.h"

#include <QtTest>

namespace {

// A file record as a scan leaves it, made directly in the store.
Item MakeRecord(const QString& i_folder, const QString& i_name)
{
    // Each call makes a new record, while folder, name and size are fetched by value, so records
    // in the same folder are linked to the same folder item.
    const Item file = d.GetType("shared_file")->NewItem();
    file += d.GetType("shared_file_folder")->GetItem(Value(i_folder));
    file += d.GetType("shared_file_name")->GetItem(Value(i_name));
    file += d.GetType("shared_file_size")->GetItem(Value(1));
    return file;
}

QStringList Words(const Item& i_file)
{
    QStringList words;
    for (const Item& token : i_file.GetItems("search_token"))
        words << token.AsString();
    // Sorted so that the comparison does not depend on the order in which the store returns the
    // links.
    words.sort();
    return words;
}

} // namespace

class TestSharedFileLookup : public QObject {
    Q_OBJECT

    std::unique_ptr<SharesHarness> mp_shares;

    SharedFoldersManager& Manager() { return mp_shares->Manager(); }

private slots:
    // Runs before each data row as well as each test, so the rows do not share a harness. An empty
    // pointer fails the test here, before Manager() could use it.
    void init() { QVERIFY((mp_shares = SharesHarness::Started())); }
    void cleanup() { mp_shares.reset(); }

    void normalisesPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("normal");
        QTest::newRow("lower case") << "/Data/Song.MP3" << "/data/song.mp3";
        QTest::newRow("backslashes") << "\\data\\music\\a.ogg" << "/data/music/a.ogg";
        QTest::newRow("runs of separators") << "//data\\\\/music///a" << "/data/music/a";
        QTest::newRow("dots stay") << "/data/./../a" << "/data/./../a";
    }

    void normalisesPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, normal);
        QCOMPARE(SharedFoldersManager::GetAbsoluteFileName(path), normal);
    }

    // A peer's path finds the file whatever its letter case and separators,
    // but only in its own folder; of names that differ only in case, the
    // one spelled exactly so.
    void findsFilesByPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("found");
        QTest::newRow("exact") << "/data/Music/Quiet Hours/Nightfall.ogg" << "nightfall";
        QTest::newRow("letter case") << "/DATA/music/quiet hours/NIGHTFALL.OGG" << "nightfall";
        QTest::newRow("backslashes") << "\\data\\Music\\Quiet Hours\\Nightfall.ogg" << "nightfall";
        QTest::newRow("doubled separator") << "/data/Music//Quiet Hours/Nightfall.ogg" << "nightfall";
        QTest::newRow("name in another folder") << "/data/Music/Nightfall.ogg" << "";
        // The last part is taken as a file name, and no file "Quiet Hours" exists in /data/Music.
        QTest::newRow("folder only") << "/data/Music/Quiet Hours" << "";
        QTest::newRow("case variant spelled exactly") << "/data/Music/twin.txt" << "twin small";
        QTest::newRow("other case variant spelled exactly") << "\\data\\Music\\Twin.txt" << "twin capital";
        QTest::newRow("case variants spelled neither way") << "/data/Music/TWIN.TXT" << "twin";
        QTest::newRow("file at the top of the file system") << "\\top.txt" << "top";
        QTest::newRow("empty") << "" << "";
    }

    void findsFilesByPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, found);
        std::map<QString, Item> files;
        files["nightfall"] = MakeRecord("/data/Music/Quiet Hours", "Nightfall.ogg");
        // A decoy with the same name in another folder, kept out of the map: a lookup by name
        // alone could return it.
        MakeRecord("/data/Other", "Nightfall.ogg");
        const Item twin = MakeRecord("/data/Music", "Twin.txt");
        const Item other = MakeRecord("/data/Music", "twin.txt");
        // When neither spelling fits exactly, the lesser of the two items by Item's own ordering
        // is expected, so the answer is definite.
        files["twin"] = std::min(twin, other);
        files["twin capital"] = twin;
        files["twin small"] = other;
        files["top"] = MakeRecord("/", "top.txt");
        // An empty name stands for "no file". Other names must be keys of the map, because
        // operator[] would add a null Item for an unknown one and the row would then expect no
        // file.
        QCOMPARE(Manager().GetSharedFileItem(path), found.isEmpty() ? Item() : files[found]);
    }

    // The keys are not saved: the load rebuilds them, so a lookup works
    // after a restart before any scan.
    void lookupWorksAfterALoad()
    {
        mp_shares->MakeFile("S/Sub/File.txt");
        Manager().AddSharedFolder(mp_shares->T("S"));
        mp_shares->Restart(false);
        QVERIFY(Manager().GetSharedFileItem(mp_shares->T("s/sub/file.TXT")).IsNotNull());
        // No words are indexed yet at this point, which shows that the path lookup does not depend
        // on the word index.
        QCOMPARE(d.GetType("search_token")->ItemCount(), size_t(0));
    }

    void indexesPathWords_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("words");
        // Folder names count as well as the file name; "07" is left out, being short and made of
        // digits.
        QTest::newRow("folders and name") << "/data/music/Quiet Hours" << "07 - Nightfall.ogg"
                                          << QStringList({"data", "hours", "music", "nightfall", "ogg", "quiet"});
        QTest::newRow("mp3 is never a word") << "/m" << "Harbor.mp3" << QStringList({"harbor"});
        QTest::newRow("short parts") << "/x" << "a-bc-note.txt" << QStringList({"note", "txt"});
        QTest::newRow("separators inside names") << "/x" << "[live]{set}_one+two=three(four).flac"
                                                 << QStringList({"flac", "four", "live", "one", "set", "three", "two"});
        QTest::newRow("backslash in a name divides") << "/x" << "left\\right" << QStringList({"left", "right"});
        QTest::newRow("tab does not divide") << "/x" << "tab\there" << QStringList({"tab\there"});
        // Both spellings fold to one word, which is linked once. It comes after "wav" because the
        // sort goes by character code.
        QTest::newRow("letter case folds") << "/X" << "ÉTÉ Été.wav" << QStringList({"wav", "été"});
    }

    void indexesPathWords()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QStringList, words);
        const Item file = MakeRecord(folder, name);
        Manager().TokenizeSharedFile(file);
        QCOMPARE(Words(file), words);
        const size_t tokens = d.GetType("search_token")->ItemCount();
        // Indexing the same file again must add neither links nor tokens, so calling it repeatedly
        // is harmless.
        Manager().TokenizeSharedFile(file);
        QCOMPARE(Words(file), words);
        QCOMPARE(d.GetType("search_token")->ItemCount(), tokens);
    }

    // A word shared by two files is one token; a rescan that removes the
    // only file holding a word leaves that word connected to nothing.
    void indexFollowsTheShares()
    {
        mp_shares->MakeFile("S/harbor lights.txt");
        mp_shares->MakeFile("S/harbor nightfall.txt");
        Manager().AddSharedFolder(mp_shares->T("S"));
        const Item harbor = d.GetType("search_token")->HasItem(Value("harbor"));
        // The count is read right after the call with no event loop in between, so
        // AddSharedFolder() has to finish its scan before it returns; the same goes for
        // RescanShares() below.
        QCOMPARE(harbor.GetItemCount("shared_file"), qint64(2));
        QFile::remove(mp_shares->T("S/harbor lights.txt"));
        Manager().RescanShares();
        const Item lights = d.GetType("search_token")->HasItem(Value("lights"));
        QCOMPARE(lights.GetItemCount("shared_file"), qint64(0));
        QCOMPARE(harbor.GetItemCount("shared_file"), qint64(1));
    }
};

QTEST_GUILESS_MAIN(TestSharedFileLookup)
#include "tst_sharedfilelookup.moc"
