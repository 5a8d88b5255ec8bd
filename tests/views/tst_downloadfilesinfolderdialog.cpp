// The folder download dialog as the user meets it: opened from a search's
// results, filled from those results and from the listing the other user's
// client sends, and the downloads it queues in the real transfer queue.
#include "SearchViewsTest.h"
#include "ShareListWire.h"
#include "peers/PeerMessenger.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "store/ToQString.h"
#include "support/MainWindowHarness.h"
#include "transfers/TransferQueueManager.h"
#include "ui_services/TabFocus.h"
#include "views/browse/DownloadFilesInFolderDialog.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace searchtest;
using ShareListWire::Folder;

namespace {

const char* const kRequesting = "Requesting list of files in folder...";
const char* const kAllShown = "All files shown.";

QList<DownloadFilesInFolderDialog*> FolderDialogs()
{
    return TopLevels<DownloadFilesInFolderDialog>();
}

template <class Widget>
Widget* Part(QWidget* ip_dialog, const char* i_name)
{
    return ip_dialog->findChild<Widget*>(i_name);
}

// A row's check box: its check state, invalid when the row has none.
QVariant BoxOf(const QTreeWidgetItem* ip_row)
{
    return ip_row->data(0, Qt::CheckStateRole);
}

// Makes the row's check box current in the focused list and presses the key
// on it.
void PressOnBox(QWidget* ip_dialog, int i_row, Qt::Key i_key)
{
    auto* list = Part<QTreeWidget>(ip_dialog, "fileList");
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(i_row), 0);
    QTest::keyClick(list, i_key);
}

// The list as shown: "[x] name" for a checked row, "[ ] name" else, and
// " *" after a name in bold.
QStringList Rows(QWidget* ip_dialog)
{
    auto* list = Part<QTreeWidget>(ip_dialog, "fileList");
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        const QVariant box = BoxOf(row);
        rows << QString("%1 %2%3").arg(!box.isValid() ? "[?]" : box.toInt() == Qt::Checked ? "[x]" : "[ ]", row->text(1),
                                       row->font(1).weight() == QFont::Bold ? " *" : "");
    }
    return rows;
}

QString Status(QWidget* ip_dialog)
{
    return Part<QLineEdit>(ip_dialog, "requestStatusEdit")->text();
}

void Click(QWidget* ip_dialog, const char* i_button)
{
    QTest::mouseClick(Part<QPushButton>(ip_dialog, i_button), Qt::LeftButton);
}

void TypeSubfolder(QWidget* ip_dialog, const QString& i_text)
{
    auto* edit = Part<QLineEdit>(ip_dialog, "subfolderEdit");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, i_text);
}

// The downloads queued from the remote folder, in the order queued, as
// "name size>local folder below the downloading folder".
QStringList Queued(const std::string& i_folder)
{
    const ItemSet entries = d.GetType("download_entry")->GetItems().Connected("remote_folder", Value(i_folder));
    QStringList queued;
    for (const Item& entry : entries.SortNumericBy("download_order", true)) {
        const QString target = transferQueueManager->GetDownloadTargetFolder(entry, false).replace('\\', '/');
        const QString root = Settings::Get("download_folder") + "/downloading/";
        queued << QString("%1 %2>%3").arg(entry.HasItem("file_name").AsString(), entry.HasItem("file_size").AsString(),
                                          target.startsWith(root) ? target.mid(root.size()) : "outside: " + target);
    }
    return queued;
}

// The next folder request the peer received: its number and folder bytes.
bool NextFolderRequest(FakePeer& io_peer, quint32& o_number, QByteArray& o_folder)
{
    QByteArray body;
    while (io_peer.WaitForFrame(body)) {
        if (body.size() < 12 || ShareListWire::CodeOf(body) != 36)
            continue;
        o_number = qFromLittleEndian<quint32>(body.constData() + 4);
        o_folder = body.mid(12, int(qFromLittleEndian<quint32>(body.constData() + 8)));
        return true;
    }
    return false;
}

// A listing answer as the other client sends it; the first folder is the
// one asked for.
QByteArray Listing(quint32 i_number, const QList<Folder>& i_folders)
{
    return PeerWire().U32(37).Zlib(PeerWire().U32(i_number).Bytes(i_folders.value(0).first).Data() +
                                   ShareListWire::Map(i_folders));
}

ShareListWire::File Named(const QByteArray& i_name, qint64 i_size = 0)
{
    return ShareListWire::File{i_name, i_size, {}};
}

// Sends the message and waits until the client's messenger has handed the
// listing on.
bool Answer(FakePeer& io_peer, const QByteArray& i_message)
{
    int handed = 0;
    const QMetaObject::Connection counting =
        QObject::connect(peerMessenger, &PeerMessenger::FilesInFolder, [&handed] { ++handed; });
    io_peer.SendFrame(i_message);
    const bool arrived = QTest::qWaitFor([&handed] { return handed > 0; }, 10000);
    QObject::disconnect(counting);
    return arrived;
}

} // namespace

class TestDownloadFilesInFolderDialog : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    SearchReplies m_replies;
    int m_searches = 0;

    // A search for the text answered by the user with the files (the client
    // keeps only files that match the text); the view.
    SearchResultsForm* Search(const QString& i_text, const QString& i_user, const QList<ReplyFile>& i_files)
    {
        ++m_searches;
        SearchResultsForm* view = Open(i_text);
        m_replies.Deliver(view->Token(), From(i_user, true, 0, 0, i_files));
        return view;
    }

    // Right-clicks the folder row of the file's row and chooses "Download
    // Folder(s)"; the dialog that opened.
    DownloadFilesInFolderDialog* OpenFromResults(SearchResultsForm* ip_view, const QString& i_user,
                                                 const QString& i_file)
    {
        QTreeWidget* tree = ip_view->searchResults();
        QTreeWidgetItem* folder = FindRow(UserRow(tree, i_user), 4, i_file)->parent();
        tree->clearSelection();
        folder->setSelected(true);
        const QList<DownloadFilesInFolderDialog*> before = FolderDialogs();
        RunContextMenu(tree, PointOf(tree, folder), [](QMenu* ip_menu) { Choose(ip_menu, "Download Folder(s)"); });
        for (DownloadFilesInFolderDialog* dialog : FolderDialogs())
            if (!before.contains(dialog))
                return dialog;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start());
        FocusWidgetAndParents(searchForm);
        d.GetType("excluded_download_extension")->GetItem(Value(".exe"));
    }

    void cleanup()
    {
        for (DownloadFilesInFolderDialog* dialog : FolderDialogs())
            delete dialog;
    }

    // The known results in bold, the request for the folder's bytes, the
    // listing adding the rest, the selection buttons, and only the checked
    // rows queued, an excluded ending among them.
    void knownResultsThenListing()
    {
        SearchResultsForm* view = Search("music", "B", {File("music\\live", "b.mp3", 20), File("music\\live", "a.mp3", 10),
                                                        File("music\\other", "x.mp3", 5)});
        QPointer<DownloadFilesInFolderDialog> dialog = OpenFromResults(view, "B", "a.mp3");
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible() && !dialog->isModal() && !dialog->parentWidget());
        QCOMPARE(dialog->windowTitle(), QString("live [B]"));
        QCOMPARE(Part<QLineEdit>(dialog, "subfolderEdit")->text(), QString("live"));
        QCOMPARE(Status(dialog), QString(kRequesting));
        QVERIFY(Part<QLineEdit>(dialog, "requestStatusEdit")->isReadOnly());
        QCOMPARE(Rows(dialog), QStringList({"[x] a.mp3 *", "[x] b.mp3 *"}));

        FakePeer& peer = m_replies.PeerOf("B");
        quint32 number = 0;
        QByteArray folder;
        QVERIFY(NextFolderRequest(peer, number, folder));
        QCOMPARE(folder, QByteArray("music\\live"));

        // Another spelling of the folder is another folder.
        QVERIFY(Answer(peer, Listing(number, {{"Music\\live", {Named("z.mp3")}}})));
        QCOMPARE(Status(dialog), QString(kRequesting));
        QCOMPARE(Rows(dialog).size(), 2);

        // A known file once, in bold; the files of subfolders never.
        QVERIFY(Answer(peer, Listing(number, {{"music\\live", {Named("a.mp3", 10), Named("d.exe", 40),
                                                              Named("c.mp3", 30), Named("cd1\\f.mp3", 1)}},
                                              {"music\\live\\cd2", {Named("e.mp3", 2)}}})));
        QCOMPARE(Status(dialog), QString(kAllShown));
        const QStringList all{"[x] a.mp3 *", "[x] b.mp3 *", "[x] c.mp3", "[x] d.exe"};
        QCOMPARE(Rows(dialog), all);

        Click(dialog, "selectNoneButton");
        QCOMPARE(Rows(dialog), QStringList({"[ ] a.mp3 *", "[ ] b.mp3 *", "[ ] c.mp3", "[ ] d.exe"}));
        Click(dialog, "selectVisibleButton");
        QCOMPARE(Rows(dialog), QStringList({"[x] a.mp3 *", "[x] b.mp3 *", "[ ] c.mp3", "[ ] d.exe"}));
        Click(dialog, "selectAllButton");
        QCOMPARE(Rows(dialog), all);

        PressOnBox(dialog, 1, Qt::Key_Space);
        QCOMPARE(Rows(dialog), QStringList({"[x] a.mp3 *", "[ ] b.mp3 *", "[x] c.mp3", "[x] d.exe"}));
        QCOMPARE(Queued("music\\live"), QStringList());
        Click(dialog, "downloadSelectedButton");
        QCOMPARE(Queued("music\\live"), QStringList({"a.mp3 10>live", "c.mp3 30>live", "d.exe 40>live"}));
        QCOMPARE(Queued("music\\live\\cd2"), QStringList());
        QTRY_VERIFY(!dialog);
    }

    // A large folder: every listed file gets a checked box, and only the
    // boxes ticked by hand after "none" are queued, in list order.
    void largeListingQueuesTheTickedFiles()
    {
        SearchResultsForm* view = Search("bulk", "F", {File("bulk\\all", "f0000.mp3", 1)});
        QPointer<DownloadFilesInFolderDialog> dialog = OpenFromResults(view, "F", "f0000.mp3");
        QVERIFY(dialog);
        FakePeer& peer = m_replies.PeerOf("F");
        quint32 number = 0;
        QByteArray folder;
        QVERIFY(NextFolderRequest(peer, number, folder));
        constexpr int kFiles = 3000;
        QList<ShareListWire::File> files;
        QStringList expected;
        for (int n = kFiles - 1; n >= 0; --n) {
            const QByteArray name = QString("f%1.mp3").arg(n, 4, 10, QChar('0')).toUtf8();
            files << Named(name, n + 1);
            expected.prepend(QString("[x] %1%2").arg(QString(name), n == 0 ? " *" : ""));
        }
        QVERIFY(Answer(peer, Listing(number, {{"bulk\\all", files}})));
        QCOMPARE(Rows(dialog), expected);

        Click(dialog, "selectNoneButton");
        for (int row : {2999, 0, 1500, 7})
            PressOnBox(dialog, row, Qt::Key_Space);
        PressOnBox(dialog, 7, Qt::Key_Space);
        const QStringList rows = Rows(dialog);
        QCOMPARE(rows.filter("[x]"), QStringList({"[x] f0000.mp3 *", "[x] f1500.mp3", "[x] f2999.mp3"}));
        Click(dialog, "downloadSelectedButton");
        QCOMPARE(Queued("bulk\\all"), QStringList({"f0000.mp3 1>all", "f1500.mp3 1501>all", "f2999.mp3 3000>all"}));
        QTRY_VERIFY(!dialog);
    }

    void subfolder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("target"); // empty: the name is refused

        QTest::newRow("unchanged") << "live" << "live";
        QTest::newRow("emptied") << "" << "live";
        QTest::newRow("chosen") << "concerts" << "concerts";
        QTest::newRow("spaces trimmed") << "  concerts  " << "concerts";
        QTest::newRow("parent") << ".." << "";
        QTest::newRow("spaces around parent") << " .. " << "";
        QTest::newRow("current") << "." << "";
        QTest::newRow("slash") << "a/../.." << "";
        QTest::newRow("backslash") << "a\\b" << "";
    }

    // The chosen subfolder is one folder below the downloading folder; a
    // name that would be none keeps the dialog open, queues nothing and
    // says why.
    void subfolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, target);
        const QString set = QString("set%1").arg(m_searches);
        const QString remote = set + "\\live";
        SearchResultsForm* view = Search(set, "C", {File(remote, "s.mp3", 5)});
        QPointer<DownloadFilesInFolderDialog> dialog = OpenFromResults(view, "C", "s.mp3");
        QVERIFY(dialog);
        const int prompts = m_harness.mp_prompts->m_records.size();
        TypeSubfolder(dialog, typed);
        Click(dialog, "downloadSelectedButton");
        const std::string folder = remote.toStdString();
        if (!target.isEmpty()) {
            QCOMPARE(Queued(folder), QStringList("s.mp3 5>" + target));
            QTRY_VERIFY(!dialog);
            return;
        }
        QCOMPARE(Queued(folder), QStringList());
        QVERIFY(dialog && dialog->isVisible());
        const QStringList shown = PromptTexts(*m_harness.mp_prompts).mid(prompts);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(typed.trimmed()), qPrintable(shown.first()));
        TypeSubfolder(dialog, "fine");
        Click(dialog, "downloadSelectedButton");
        QCOMPARE(Queued(folder), QStringList("s.mp3 5>fine"));
        QTRY_VERIFY(!dialog);
    }

    // Two dialogs of one folder each ask, and each takes every answer for
    // it, whichever request it answers; a second answer adds only what is
    // missing. Cancel and closing the window queue nothing.
    void twoDialogsOfOneFolder()
    {
        SearchResultsForm* view = Search("pair", "D", {File("pair\\x", "k.mp3", 1)});
        QPointer<DownloadFilesInFolderDialog> first = OpenFromResults(view, "D", "k.mp3");
        QPointer<DownloadFilesInFolderDialog> second = OpenFromResults(view, "D", "k.mp3");
        QVERIFY(first && second && first != second);
        FakePeer& peer = m_replies.PeerOf("D");
        quint32 numbers[2] = {0, 0};
        QByteArray folder;
        for (quint32& number : numbers) {
            QVERIFY(NextFolderRequest(peer, number, folder));
            QCOMPARE(folder, QByteArray("pair\\x"));
        }
        QVERIFY(numbers[0] != numbers[1]);

        QVERIFY(Answer(peer, Listing(numbers[0], {{"pair\\x", {Named("m.mp3", 2)}}})));
        for (DownloadFilesInFolderDialog* dialog : {first.data(), second.data()}) {
            QCOMPARE(Rows(dialog), QStringList({"[x] k.mp3 *", "[x] m.mp3"}));
            QCOMPARE(Status(dialog), QString(kAllShown));
        }
        QVERIFY(Answer(peer, Listing(numbers[0], {{"pair\\x", {Named("n.mp3", 3), Named("m.mp3", 2)}}})));
        for (DownloadFilesInFolderDialog* dialog : {first.data(), second.data()})
            QCOMPARE(Rows(dialog), QStringList({"[x] k.mp3 *", "[x] m.mp3", "[x] n.mp3"}));

        Click(first, "cancelButton");
        second->close();
        QTRY_VERIFY(!first && !second);
        QCOMPARE(Queued("pair\\x"), QStringList());
        // Answers after the dialogs are gone reach no one.
        QVERIFY(Answer(peer, Listing(numbers[1], {{"pair\\x", {Named("o.mp3", 4)}}})));
    }

    // A folder whose name is no UTF-8 is asked for and matched by its very
    // bytes, and its files are queued under those bytes.
    void folderNameThatIsNoUtf8()
    {
        const QByteArray raw("metal\\m\xe9tal");
        ReplyFile known = File(QString(), "q.mp3", 7);
        known.m_rawFolder = raw;
        SearchResultsForm* view = Search("metal", "E", {known});
        QPointer<DownloadFilesInFolderDialog> dialog = OpenFromResults(view, "E", "q.mp3");
        QVERIFY(dialog);
        const QString shownName = ToQString(std::string("m\xe9tal"));
        QCOMPARE(dialog->windowTitle(), shownName + " [E]");
        QCOMPARE(Rows(dialog), QStringList("[x] q.mp3 *"));

        FakePeer& peer = m_replies.PeerOf("E");
        quint32 number = 0;
        QByteArray folder;
        QVERIFY(NextFolderRequest(peer, number, folder));
        QCOMPARE(folder, raw);
        QVERIFY(Answer(peer, Listing(number, {{raw, {Named("p.mp3", 8)}}})));
        QCOMPARE(Status(dialog), QString(kAllShown));
        QCOMPARE(Rows(dialog), QStringList({"[x] p.mp3", "[x] q.mp3 *"}));

        Click(dialog, "downloadSelectedButton");
        QCOMPARE(Queued(raw.toStdString()), QStringList({"p.mp3 8>" + shownName, "q.mp3 7>" + shownName}));
        QTRY_VERIFY(!dialog);
    }
};

QTEST_MAIN(TestDownloadFilesInFolderDialog)
#include "tst_downloadfilesinfolderdialog.moc"
