// The sharing dialogs on the whole started window with its real shares
// component: a folder shared through the "Share Folder" dialog as another
// user browsing sees it, the scan progress and the rescan report, and the
// excluded download extensions opened from the File Sharing options.
#include "SearchViewsTest.h"

#include "app/MainWindow.h"
#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "shares/SharedFoldersManager.h"
#include "support/FakePeer.h"
#include "support/MainWindowHarness.h"
#include "support/PeerWire.h"
#include "support/ShareListReply.h"
#include "support/TypeValues.h"
#include "transfers/TransferQueueManager.h"
#include "ui_MainWindow.h"
#include "views/browse/AddSharedFolderDialog.h"
#include "views/browse/ExcludedExtensionsDialog.h"
#include "views/browse/SharedFilesRescannedDialog.h"
#include "views/browse/SharedFolderScanningInProgressDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

template <class T>
T* Child(QObject* ip_parent, const char* i_name)
{
    T* child = ip_parent->findChild<T*>(i_name);
    if (!child)
        qFatal("no child %s", i_name);
    return child;
}

void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool MakeFile(const QString& i_path)
{
    QDir().mkpath(QFileInfo(i_path).path());
    QFile file(i_path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

QStringList Rows(QListWidget* ip_list)
{
    QStringList rows;
    for (int row = 0; row < ip_list->count(); ++row)
        rows << ip_list->item(row)->text();
    return rows;
}

// The boxes of the shared folder dialog as the user leaves them.
struct Access {
    bool m_everyone = true;
    bool m_userList = true;
    QStringList m_groups;
    bool m_visible = false;
};

// Every progress report of one scan: what the progress dialog showed after
// each folder, read from the dialog itself once it has taken the report.
class ScanWatcher : public QObject {
public:
    explicit ScanWatcher(QWidget* ip_window) : mp_window(ip_window)
    {
        // Connected after the window's own: the dialog exists by then and
        // takes each report before this watcher reads it.
        connect(sharedFoldersManager, &SharedFoldersManager::FolderScanningStarted, this, [this] {
            ++m_scans;
            connect(sharedFoldersManager, &SharedFoldersManager::IndexedFileCountUpdated, this,
                    &ScanWatcher::OnReport, Qt::UniqueConnection);
        });
    }

    int m_scans = 0;
    QStringList m_shown;
    int m_dialogs = 0;
    bool m_onTop = true;

private:
    void OnReport()
    {
        const auto dialogs = mp_window->findChildren<SharedFolderScanningInProgressDialog*>();
        m_dialogs = std::max(m_dialogs, int(dialogs.size()));
        for (SharedFolderScanningInProgressDialog* dialog : dialogs) {
            if (!dialog->isVisible())
                continue;
            m_onTop = m_onTop && dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
                      (dialog->windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
            m_shown << Child<QLabel>(dialog, "lastFolderLabel")->text() + "|" +
                           Child<QLabel>(dialog, "fileCountLabel")->text();
        }
    }

    QWidget* mp_window;
};

} // namespace

class TestSharingDialogs : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    FakePrompts* mp_prompts = nullptr;
    int m_folders = 0;

    Ui_MainWindow& Form() { return m_harness.Window().Form(); }
    QString Tree(const QString& i_relative) const { return m_harness.m_home.path() + "/tree/" + i_relative; }

    // Shows the File Sharing options, whose tool bar offers the sharing actions.
    bool ShowFileSharingOptions()
    {
        m_harness.Window().activateWindow();
        Form().tabControl->setCurrentWidget(Form().optionsTab);
        Form().optionsTabControl->setCurrentWidget(Form().fileSharingOptionsTab);
        return searchtest::FocusOn(Form().sharedFoldersList);
    }

    // "Share Folder" from the tool bar, the folder chosen in the dialog's
    // chooser, the boxes set and OK pressed; the scan runs inside OK.
    bool ShareThroughDialog(const QString& i_path, const Access& i_access,
                            const std::function<void(AddSharedFolderDialog*)>& i_meanwhile = {})
    {
        if (!ShowFileSharingOptions() || !searchtest::Trigger(Form().sharedFoldersList, "Share Folder"))
            return false;
        // The first start's dialog, never shown by the scripted prompts, is
        // there too until the window goes.
        QPointer<AddSharedFolderDialog> dialog;
        for (AddSharedFolderDialog* open : m_harness.Window().findChildren<AddSharedFolderDialog*>())
            if (open->isVisible())
                dialog = open;
        if (!dialog)
            return false;
        mp_prompts->m_directories << i_path;
        Child<QPushButton>(dialog, "selectFolderButton")->click();
        Child<QCheckBox>(dialog, "everyoneCheckBox")->setChecked(i_access.m_everyone);
        Child<QCheckBox>(dialog, "userListCheckBox")->setChecked(i_access.m_userList);
        auto* groups = Child<QListWidget>(dialog, "groupsListWidget");
        for (int row = 0; row < groups->count(); ++row)
            groups->item(row)->setCheckState(i_access.m_groups.contains(groups->item(row)->text()) ? Qt::Checked
                                                                                                   : Qt::Unchecked);
        Child<QCheckBox>(dialog, "visibleCheckBox")->setChecked(i_access.m_visible);
        if (i_meanwhile)
            i_meanwhile(dialog);
        Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        FlushDeletes();
        return dialog.isNull();
    }

    // A new folder with one file, shared through the dialog.
    QString ShareNewFolder(const Access& i_access)
    {
        const QString name = QString("share%1").arg(++m_folders);
        if (!MakeFile(Tree(name + "/f.txt")) || !ShareThroughDialog(Tree(name), i_access))
            return QString();
        return name;
    }

    // The folders of the own share list that another client, logged in as
    // i_user, gets: shared ones and those listed as private entries.
    bool Browse(const QString& i_user, QStringList& o_shared, QStringList& o_private)
    {
        FakePeer peer;
        if (!peer.ConnectTo(peerMessenger->ListeningPort()))
            return false;
        peer.SendFrame(PeerWire::Init(i_user, "P"));
        peer.SendFrame(PeerWire().U32(PM_GET_SHARED_FILE_LIST));
        return ShareListReply::ReadShareList(ShareListReply::Next(peer, PM_SHARED_FILE_LIST), o_shared, o_private);
    }

    static Item Group(const QString& i_name) { return d.GetType("user_list_group")->GetItem(Value(i_name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start());
        QVERIFY(m_harness.LogIn());
        QVERIFY(QTest::qWaitFor([] { return !sharedFoldersManager->IsMergePending(); }, 60000));
        mp_prompts = m_harness.mp_prompts.get();
        Group("friends");
        Group("family");
    }

    void cleanup()
    {
        FlushDeletes();
        mp_prompts->m_records.clear();
    }

    // What the boxes choose, as a user of each standing then browses: S the
    // folder is shared with them, P its files are listed as private
    // entries, A it is absent.
    void theOtherClientSeesTheAccessChosen_data()
    {
        QTest::addColumn<bool>("everyone");
        QTest::addColumn<bool>("userList");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("standing");
        QTest::addColumn<QChar>("seen");
        const QStringList none;
        const QStringList friends("friends");
        QTest::newRow("everyone, a stranger") << true << true << none << false << "stranger" << QChar('S');
        QTest::newRow("user list, on the list") << false << true << none << false << "listed" << QChar('S');
        QTest::newRow("user list, a stranger") << false << true << none << false << "stranger" << QChar('A');
        QTest::newRow("user list and visible, a stranger") << false << true << none << true << "stranger"
                                                           << QChar('P');
        QTest::newRow("a group, its member") << false << false << friends << false << "friends" << QChar('S');
        QTest::newRow("a group, in another group") << false << false << friends << false << "family" << QChar('A');
        QTest::newRow("a group, on the list only") << false << false << friends << false << "listed" << QChar('A');
        QTest::newRow("nobody, on the list") << false << false << none << false << "listed" << QChar('A');
        QTest::newRow("nobody but visible, a stranger") << false << false << none << true << "stranger" << QChar('P');
        QTest::newRow("visible ticked, then everyone") << true << true << none << true << "stranger" << QChar('S');
    }

    void theOtherClientSeesTheAccessChosen()
    {
        QFETCH(bool, everyone);
        QFETCH(bool, userList);
        QFETCH(QStringList, groups);
        QFETCH(bool, visible);
        QFETCH(QString, standing);
        QFETCH(QChar, seen);
        const QString folder = ShareNewFolder({everyone, userList, groups, visible});
        QVERIFY(!folder.isEmpty());
        const QString viewer = "viewer_" + folder;
        if (standing != "stranger") {
            const Item entry = d.GetType("user")->GetItem(Value(viewer)).NewItem("in_user_list");
            if (standing != "listed")
                entry.Connect(Group(standing));
        }
        QStringList shared, listedPrivately;
        QVERIFY(Browse(viewer, shared, listedPrivately));
        const QChar got = shared.contains(folder) ? 'S' : listedPrivately.contains(folder) ? 'P' : 'A';
        QCOMPARE(got, seen);
    }

    // The group rows are those of the opening: a group deleted meanwhile is
    // made again by a ticked row and not by an unticked one.
    void aGroupDeletedWhileTheDialogIsOpen()
    {
        Group("ticked");
        Group("unticked");
        QVERIFY(MakeFile(Tree("groups/f.txt")));
        const Access access{false, false, {"ticked"}, false};
        QVERIFY(ShareThroughDialog(Tree("groups"), access, [](AddSharedFolderDialog*) {
            Group("ticked").Remove();
            Group("unticked").Remove();
        }));
        const Item folder = d.GetType("shared_folder")->HasItem(Value(Tree("groups")));
        QVERIFY(folder.IsNotNull());
        Type* groups = d.GetType("user_list_group");
        QVERIFY(groups->HasItem(Value("unticked")).IsNull());
        QVERIFY(folder.IsConnected(groups->HasItem(Value("ticked"))));
        QVERIFY(!folder.IsConnected("shared_public"));
    }

    // Sharing a tree scans it on the GUI thread with the progress dialog on
    // top, which shows each finished folder with the running count and goes
    // when the scan ends; OK on a path already shared scans nothing.
    void theScanProgressShowsEachFolderAndGoes()
    {
        for (const char* file : {"scan/a/1.txt", "scan/a/2.txt", "scan/b/3.txt", "scan/4.txt"})
            QVERIFY(MakeFile(Tree(file)));
        ScanWatcher watcher(&m_harness.Window());
        QVERIFY(ShareThroughDialog(Tree("scan"), Access()));
        QCOMPARE(watcher.m_scans, 1);
        QCOMPARE(watcher.m_dialogs, 1);
        QVERIFY(watcher.m_onTop);
        // Each folder as it ends, with every file indexed by then: the walk
        // takes a folder's entries by name, "4.txt" before "a" and "b".
        QCOMPARE(watcher.m_shown,
                 QStringList({Tree("scan/a") + "|3", Tree("scan/b") + "|4", Tree("scan") + "|4"}));
        QVERIFY(m_harness.Window().findChildren<SharedFolderScanningInProgressDialog*>().isEmpty());

        QVERIFY(ShareThroughDialog(Tree("scan"), Access()));
        QCOMPARE(watcher.m_scans, 1);
    }

    // "Rescan Shares" from the tool bar: a progress dialog for the scan, then
    // a report of its own for each rescan.
    void aRescanReportsWhatChanged()
    {
        QVERIFY(MakeFile(Tree("rescan/old.txt")));
        QVERIFY(ShareThroughDialog(Tree("rescan"), Access()));
        struct Step {
            QStringList m_add;
            QStringList m_remove;
            QString m_report;
        };
        const QList<Step> steps = {
            {{}, {}, "0 files added.\n0 files removed."},
            {{"rescan/new1.txt", "rescan/sub/new2.txt"}, {"rescan/old.txt"}, "2 files added.\n1 files removed."},
        };
        for (const Step& step : steps) {
            for (const QString& file : step.m_add)
                QVERIFY(MakeFile(Tree(file)));
            for (const QString& file : step.m_remove)
                QVERIFY(QFile::remove(Tree(file)));
            ScanWatcher watcher(&m_harness.Window());
            QVERIFY(ShowFileSharingOptions());
            QVERIFY(searchtest::Trigger(Form().sharedFoldersList, "Rescan Shares"));
            FlushDeletes();
            QCOMPARE(watcher.m_scans, 1);
            QVERIFY(m_harness.Window().findChildren<SharedFolderScanningInProgressDialog*>().isEmpty());
            const auto reports = m_harness.Window().findChildren<SharedFilesRescannedDialog*>();
            QCOMPARE(reports.size(), 1);
            QCOMPARE(reports.first()->windowTitle(), QString("Shared Files Rescanned"));
            QVERIFY(reports.first()->isVisible());
            QCOMPARE(Child<QPlainTextEdit>(reports.first(), "plainTextEdit")->toPlainText(), step.m_report);
            Child<QDialogButtonBox>(reports.first(), "buttonBox")->button(QDialogButtonBox::Ok)->click();
            FlushDeletes();
            QVERIFY(m_harness.Window().findChildren<SharedFilesRescannedDialog*>().isEmpty());
        }
    }

    // Endings typed into the dialog opened from the File Sharing options:
    // trimmed, case kept, no second row for the same text; the Options
    // field follows every change.
    void excludedExtensionsAsTypedAndShown()
    {
        d.GetType("excluded_download_extension")->GetItems().Remove();
        QVERIFY(ShowFileSharingOptions());
        Form().editExcludedExtensionsButton->click();
        QPointer<ExcludedExtensionsDialog> dialog = excludedExtensionsDialog;
        QVERIFY(dialog && dialog->isVisible());
        Form().editExcludedExtensionsButton->click();
        QCOMPARE(m_harness.Window().findChildren<ExcludedExtensionsDialog*>().size(), 1);

        auto* edit = Child<QLineEdit>(dialog, "newExtensionEdit");
        auto* list = Child<QListWidget>(dialog, "extensionListWidget");
        struct Step {
            QString m_typed;
            QStringList m_rows;
        };
        const QList<Step> steps = {
            {" mp3 ", {"mp3"}},
            {"mp3", {"mp3"}},
            {"   ", {"mp3"}},
            {"MP3", {"MP3", "mp3"}},
            {"ini", {"MP3", "ini", "mp3"}},
        };
        for (const Step& step : steps) {
            edit->setFocus();
            QTest::keyClicks(edit, step.m_typed);
            Child<QPushButton>(dialog, "newExtensionButton")->click();
            QCOMPARE(Rows(list), step.m_rows);
            QCOMPARE(SortedTypeValues("excluded_download_extension"), step.m_rows);
            QVERIFY(edit->text().isEmpty());
            QStringList shown = Form().excludedExtensionsEdit->text().split(' ');
            shown.sort();
            QCOMPARE(shown, step.m_rows);
        }
        // Either case variant excludes every case; an ending without a dot
        // also ends longer names.
        for (const char* name : {"Song.Mp3", "song.mp3", "mini", "setup.INI"})
            QVERIFY2(transferQueueManager->HasExcludedDownloadExtension(name), name);
        QVERIFY(!transferQueueManager->HasExcludedDownloadExtension("song.ogg"));
        dialog->close();
        FlushDeletes();
        QVERIFY(dialog.isNull());
        QCOMPARE(excludedExtensionsDialog, nullptr);
    }

    // A right click on the empty part of the list shows no menu; "Remove"
    // over a row takes the ending out of the store, the list and the field.
    void anEndingRemovedByRightClick()
    {
        Type* extensions = d.GetType("excluded_download_extension");
        extensions->GetItems().Remove();
        for (const char* ending : {".nfo", "MP3", "mp3"})
            extensions->GetItem(Value(ending));
        QVERIFY(ShowFileSharingOptions());
        Form().editExcludedExtensionsButton->click();
        QPointer<ExcludedExtensionsDialog> dialog = excludedExtensionsDialog;
        QVERIFY(dialog);
        auto* list = Child<QListWidget>(dialog, "extensionListWidget");
        QCOMPARE(Rows(list), QStringList({".nfo", "MP3", "mp3"}));

        const QPoint below(5, list->visualItemRect(list->item(2)).bottom() + 20);
        QVERIFY(list->itemAt(below) == nullptr);
        QCOMPARE(searchtest::RunContextMenu(list, below), QStringList());

        QListWidgetItem* row = list->item(1);
        list->setCurrentItem(row);
        const QStringList entries = searchtest::RunContextMenu(
            list, list->visualItemRect(row).center(), [](QMenu* ip_menu) { searchtest::Choose(ip_menu, "Remove"); });
        QCOMPARE(entries, QStringList("Remove"));
        QCOMPARE(Rows(list), QStringList({".nfo", "mp3"}));
        QCOMPARE(SortedTypeValues("excluded_download_extension"), QStringList({".nfo", "mp3"}));
        QStringList shown = Form().excludedExtensionsEdit->text().split(' ');
        shown.sort();
        QCOMPARE(shown, QStringList({".nfo", "mp3"}));
        QVERIFY(transferQueueManager->HasExcludedDownloadExtension("song.MP3"));
        dialog->close();
    }
};

QTEST_MAIN(TestSharingDialogs)
#include "tst_sharingdialogs.moc"
