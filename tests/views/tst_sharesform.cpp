// The Browse tab against fake peers: requests, tabs, the share data built
// from the lists that arrive, and the failures a view reports.
#include "ShareViewDriver.h"

#include "peers/PeerMessenger.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "store/SlicedQueue.h"
#include "support/MainWindowHarness.h"
#include "ui_services/ActionSetToolBar.h"
#include "ui_services/TabFocus.h"
#include "views/browse/ShareForm.h"
#include "views/browse/SharesForm.h"
#include "views/browse/UploadForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

using namespace ShareListWire;
using ShareViewDriver::Outline;

// Lets a list of folders travel through QVariant as a test data column. It has to stand at global
// scope and ahead of the first use in shareData_data.
Q_DECLARE_METATYPE(QList<ShareListWire::Folder>)

namespace {

QTabWidget* Tabs()
{
    return sharesForm->findChild<QTabWidget*>("tabControl");
}

// The texts keep the order of the tabs, so last() names the rightmost one.
QStringList TabTexts()
{
    QStringList texts;
    for (int i = 0; i < Tabs()->count(); ++i)
        texts << Tabs()->tabText(i);
    return texts;
}

Item UserItem(const QString& i_user)
{
    return d.GetType("user")->HasItem(Value(i_user));
}

// The tests read a null item as "no share is stored for this user", which differs from a stored
// share without folders.
Item ShareOf(const QString& i_user)
{
    return UserItem(i_user).HasItem("user_share");
}

File Song(const QByteArray& i_name, qint64 i_size = 1000, QList<QPair<quint32, quint32>> i_attributes = {})
{
    return File{i_name, i_size, i_attributes};
}

// Each message is a line of its own, so comparing the whole text also shows a message that was
// added twice.
QString Messages(const ShareForm* ip_view)
{
    return ip_view->MessageBrowser()->toPlainText();
}

const char* const kNoFiles = "No files returned. The user is either not sharing any files, or is sharing all of "
                             "their files privately.";
// Plain text loses the link behind "here"; anUnreachableUserShowsTheFailure checks that in the
// HTML.
const char* const kFailure = "A connection could not be successfully formed to the user. If this is happening to "
                             "you a lot, Check here to make sure that your port is open.";

} // namespace

// One window, one login and one data store serve all slots, and many views stay open when their
// slot ends. Each slot therefore uses user names of its own, and checks on item totals that must
// return to a former value take that value inside the slot.
class TestSharesForm : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;

    // The member hides the driver's function of the same name, so the call has to be qualified or
    // it would call itself.
    ShareForm* Show(Peer& io_peer, const QList<Folder>& i_public, const QList<Folder>& i_private = {})
    {
        return ShareViewDriver::Show(io_peer, i_public, i_private);
    }

    // Supplies this class's harness, so that a slot names only the widget to focus and the action
    // text.
    bool Trigger(QWidget* ip_focus, const QString& i_text)
    {
        return ShareViewDriver::Trigger(m_harness, ip_focus, i_text);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start());
        QVERIFY(m_harness.LogIn());
        FocusWidgetAndParents(sharesForm);
    }

    void cleanup()
    {
        // Qt Test runs this after a failed slot too. The slots rely on that: a failing check
        // returns at once, and aLargeListIsShownOverManyTurns never takes back its slow pace
        // itself.
        SlicedQueue::SetStepsPerTurnForTests(0);
        Settings::Set("show_privately_shared_files_in_shares", "yes");
        Settings::Set("expand_new_shares", "yes");
    }

    // The request goes out once; the list becomes a nested, expanded tree
    // with private folders after public ones and marked with the lock.
    void browsingRequestsOnceAndShowsTheTree()
    {
        Peer bob(m_harness.m_fake, "bob");
        ShareForm* view = sharesForm->OpenShareBrowse("bob");
        QCOMPARE(TabTexts().last(), QString("bob"));
        QCOMPARE(Tabs()->currentWidget(), view);
        QCOMPARE(Messages(view), QString("Requesting file list..."));
        QVERIFY(!view->FolderTree()->isVisible());
        // 4 is the code that arrives when a view asks for a list, while the user info request at
        // the end of this slot arrives as 15.
        QCOMPARE(bob.NextRequest(), 4u);

        QSignalSpy lists(peerMessenger, &PeerMessenger::UserShare);
        // In the outline "+" is an expanded row, "*" a private folder, and two spaces are one
        // level. "C:" gets no row. Aside is private but sits below the public Music because its
        // path does, and after Rock; the private "a" follows "b" despite its name.
        bob.Send(Message({{"C:\\Music", {Song("a.mp3")}}, {"C:\\Music\\Rock", {Song("live.mp3")}}, {"b", {}}},
                         {{"a", {Song("x.mp3")}}, {"C:\\Music\\Aside", {Song("s.mp3")}}}));
        QVERIFY(lists.wait(5000));
        // The signal only tells that the list has arrived. The rows are built after it, so the
        // tree's visibility has to be waited for.
        QTRY_VERIFY(view->FolderTree()->isVisible());
        QVERIFY(!view->MessageBrowser()->isVisible());
        QCOMPARE(Outline(view->FolderTree()), QStringList({"Music+", "  Rock", "  Aside*", "b", "a*"}));

        const int tabs = Tabs()->count();
        QCOMPARE(sharesForm->OpenShareBrowse("bob"), view);
        QCOMPARE(Tabs()->count(), tabs);
        // The next message on the connection is the one sent now, not a second request.
        peerMessenger->GetUserInfo("bob");
        QCOMPARE(bob.NextRequest(), 15u);
    }

    // A large list becomes items and rows a few at a time, the event loop
    // turning in between; the share reaches the user, and the tree shows,
    // only once it is whole.
    void aLargeListIsShownOverManyTurns()
    {
        Peer kim(m_harness.m_fake, "kim");
        ShareForm* view = sharesForm->OpenShareBrowse("kim");
        QCOMPARE(kim.NextRequest(), 4u);
        QList<Folder> folders;
        QList<File> songs;
        for (int n = 0; n < 150; ++n)
            songs.append(Song("song " + QByteArray::number(n) + ".mp3"));
        for (int n = 0; n < 30; ++n)
            folders.append({"C:\\Music\\Album " + QByteArray::number(n), songs});
        // The parent folder goes in front of the 30 albums, which makes 31 folders and gives the
        // albums a row to nest under.
        folders.prepend({"C:\\Music", {}});
        // One step a turn stretches the work far enough for the checks below to look in while it
        // is half done.
        SlicedQueue::SetStepsPerTurnForTests(1);
        int turns = 0;
        // A timer with interval 0 fires again whenever the event loop comes round, so its count
        // stands for the turns taken.
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] { ++turns; });
        probe.start(0);
        QSignalSpy lists(peerMessenger, &PeerMessenger::UserShare);
        kim.Send(Message(folders));
        QVERIFY(lists.wait(10000));
        // Turns spent on receiving the message are subtracted later. The building alone needs 30
        // albums times 3 steps, 90 turns at one step each, so the limit of 50 leaves room.
        const int turnsAtArrival = turns;
        // Five passes start the building but cannot finish it, so the user must still be without a
        // share and the view must still show its request message.
        for (int n = 0; n < 5; ++n)
            QCoreApplication::processEvents();
        QVERIFY(ShareOf("kim").IsNull());
        QVERIFY(d.GetType("user_share_file")->ItemCount() > 0);
        QCOMPARE(Messages(view), QString("Requesting file list..."));
        QTRY_VERIFY_WITH_TIMEOUT(view->FolderTree()->isVisible(), 30000);
        // Each of the 30 albums takes three steps of files.
        QVERIFY2(turns - turnsAtArrival > 50, qPrintable(QString::number(turns - turnsAtArrival)));
        const ItemSet shown = ShareOf("kim").GetItems("user_share_folder");
        QCOMPARE(int(shown.size()), 31);
        QCOMPARE(int(shown.GetItems("user_share_file").size()), 30 * 150);
        QCOMPARE(Outline(view->FolderTree()).size(), 31);
        QCOMPARE(Outline(view->FolderTree()).at(1), QString("  Album 0"));
    }

    // A view closed while its list is still being built leaves none of the
    // list's items behind.
    void closingWhileTheListIsBuiltLeavesNothing()
    {
        Peer lia(m_harness.m_fake, "lia");
        ShareForm* view = sharesForm->OpenShareBrowse("lia");
        QCOMPARE(lia.NextRequest(), 4u);
        // Views of earlier slots still own items, so the totals are compared with these values and
        // not with zero.
        const size_t shares = d.GetType("user_share")->ItemCount();
        const size_t files = d.GetType("user_share_file")->ItemCount();
        QList<File> songs;
        for (int n = 0; n < 200; ++n)
            songs.append(Song("track " + QByteArray::number(n) + ".mp3"));
        SlicedQueue::SetStepsPerTurnForTests(1);
        QSignalSpy lists(peerMessenger, &PeerMessenger::UserShare);
        lia.Send(Message({{"a", songs}, {"b", songs}, {"c", songs}}));
        QVERIFY(lists.wait(10000));
        QCoreApplication::processEvents();
        // Makes sure that the building has begun. Without this the later counts would also match
        // if no item had ever been made.
        QVERIFY(d.GetType("user_share_file")->ItemCount() > files);
        QPointer<ShareForm> closed(view);
        // Closes the view as a user would, with the button on its tab.
        qobject_cast<QAbstractButton*>(Tabs()->tabBar()->tabButton(Tabs()->indexOf(view), QTabBar::RightSide))->click();
        // No event loop turn lies between the click and these counts, so the items must go during
        // the close itself. The view object may be deleted later, which is why it is waited for
        // separately.
        QCOMPARE(d.GetType("user_share")->ItemCount(), shares);
        QCOMPARE(d.GetType("user_share_file")->ItemCount(), files);
        QTRY_VERIFY(closed.isNull());
        // Counted again after more turns, because a building step still queued at the close would
        // have added files by now.
        QCOMPARE(d.GetType("user_share_file")->ItemCount(), files);
        QVERIFY(ShareOf("lia").IsNull());
    }

    // A repeated list for an open view builds no second copy and no new rows.
    void aRepeatedListChangesNothing()
    {
        Peer cid(m_harness.m_fake, "cid");
        ShareForm* view = Show(cid, {{"music", {Song("a.mp3")}}});
        QVERIFY(view);
        // Kept to compare identity: the user must still have this very item after the second list,
        // not an equal new one.
        const Item share = ShareOf("cid");
        QSignalSpy lists(peerMessenger, &PeerMessenger::UserShare);
        // The second list has another folder name, so "films" would appear in the outline if the
        // list were taken.
        cid.Send(Message({{"films", {Song("b.avi")}}}));
        QVERIFY(lists.wait(5000));
        QCOMPARE(ShareOf("cid"), share);
        QCOMPARE(share.GetItems("user_share_folder").size(), size_t(1));
        QCOMPARE(Outline(view->FolderTree()), QStringList({"music"}));
    }

    // Re-browsing discards the view and its data and opens a new, requesting
    // view at the end of the row.
    void reBrowsingOpensANewTabLast()
    {
        Peer carl(m_harness.m_fake, "carl");
        Peer dora(m_harness.m_fake, "dora");
        ShareForm* old = Show(carl, {{"music", {Song("a.mp3")}}});
        QVERIFY(old);
        // A second user's tab after carl's is needed for the order to tell anything; otherwise a
        // view replaced in its old place would also be last.
        QVERIFY(Show(dora, {{"films", {Song("b.avi")}}}));
        QPointer<ShareForm> oldView(old);
        QVERIFY(Trigger(old->FolderTree(), "Re-Browse User"));
        // The data must be gone as soon as the action returns, while the old view may live until a
        // later turn.
        QVERIFY(ShareOf("carl").IsNull());
        QTRY_VERIFY(oldView.isNull());
        QCOMPARE(TabTexts().mid(TabTexts().size() - 2), QStringList({"dora", "carl"}));
        // The new view is reached by its position, and the cast gives null if the last tab holds
        // another kind of form.
        auto* fresh = qobject_cast<ShareForm*>(Tabs()->widget(Tabs()->count() - 1));
        QVERIFY(fresh);
        QCOMPARE(Messages(fresh), QString("Requesting file list..."));
        QCOMPARE(carl.NextRequest(), 4u);
    }

    // A closed view's data goes with it, and a list arriving afterwards is dropped.
    void closingDropsTheDataAndLaterLists()
    {
        Peer erin(m_harness.m_fake, "erin");
        ShareForm* view = Show(erin, {{"music", {Song("a.mp3")}}});
        QVERIFY(view);
        QPointer<ShareForm> closed(view);
        // Taken while the view is open, so it includes the node of erin's single folder; after the
        // close one less must remain.
        const size_t folderNodes = d.GetType("user_share_folder_node")->ItemCount();
        qobject_cast<QAbstractButton*>(Tabs()->tabBar()->tabButton(Tabs()->indexOf(view), QTabBar::RightSide))->click();
        QVERIFY(ShareOf("erin").IsNull());
        QVERIFY(UserItem("erin").HasItem("user_share_tab").IsNull());
        QTRY_VERIFY(closed.isNull());
        QCOMPARE(d.GetType("user_share_folder_node")->ItemCount(), folderNodes - 1);

        // The list has to be seen arriving before its absence is checked, or the checks would pass
        // simply by being too early.
        QSignalSpy lists(peerMessenger, &PeerMessenger::UserShare);
        erin.Send(Message({{"films", {Song("b.avi")}}}));
        QVERIFY(lists.wait(5000));
        QVERIFY(ShareOf("erin").IsNull());
        QVERIFY(!TabTexts().contains("erin"));
    }

    // Without private folders in shares, a list with only private folders is
    // an empty share; the upload view lists them whatever the setting.
    void privateFoldersFollowTheSetting()
    {
        // Set before the view opens, so that it holds when the list is turned into items; cleanup
        // puts back "yes".
        Settings::Set("show_privately_shared_files_in_shares", "no");
        Peer fay(m_harness.m_fake, "fay");
        ShareForm* view = Show(fay, {}, {{"hidden", {Song("x.mp3")}}});
        QVERIFY(view);
        // The share exists but has no folders: a list that came in empty is told apart from one
        // that never came.
        QVERIFY(ShareOf("fay").IsNotNull());
        QVERIFY(ShareOf("fay").GetItems("user_share_folder").empty());
        QCOMPARE(Messages(view), QString("Requesting file list...\n") + kNoFiles);
        QVERIFY(!view->FolderTree()->isVisible());

        UploadForm* upload = sharesForm->OpenUploadBrowse("fay");
        // The filter matches part of a text, so it finds both of the user's tabs, which shows that
        // browse and upload views of one user stand side by side.
        QCOMPARE(TabTexts().filter("fay"), QStringList({"fay", "Upload to fay"}));
        QCOMPARE(sharesForm->OpenUploadBrowse("fay"), upload);
        QCOMPARE(TabTexts().filter("fay").size(), 2);
    }

    // Link records join a folder to its parent in the same list only; the
    // attributes and sizes arrive as exact text.
    void shareData_data()
    {
        QTest::addColumn<QList<Folder>>("folders");
        QTest::addColumn<int>("links");
        QTest::addColumn<QStringList>("outline");
        // Links count the folders whose parent is in the list: "a\b" joins "a" and "a\b\c" joins
        // "a\b", which makes 2. In the next row "a" is missing, so "b" becomes a top row and only
        // "c" has a link.
        QTest::newRow("three levels") << QList<Folder>{{"a", {}}, {"a\\b", {}}, {"a\\b\\c", {}}} << 2
                                      << QStringList({"a+", "  b+", "    c"});
        QTest::newRow("parent missing") << QList<Folder>{{"a\\b", {}}, {"a\\b\\c", {}}} << 1
                                        << QStringList({"b+", "  c"});
        // Deep enough to be expanded a row at a time, with a branch after it.
        const int depth = 2100;
        QList<Folder> chain;
        QStringList outline;
        QByteArray path = "a";
        // The path grows after the folder is added, so level 0 is "a" itself. The last level has
        // no child and therefore no "+".
        for (int level = 0; level < depth; ++level, path += "\\a") {
            chain.append({path, {}});
            outline << QString(level * 2, ' ') + (level + 1 < depth ? "a+" : "a");
        }
        chain << Folder{"b", {}} << Folder{"b\\c", {}};
        // The chain of 2100 folders has 2099 links and "b\c" adds one, so the expected number
        // equals depth again.
        QTest::newRow("deep chain") << chain << depth << (outline << "b+" << "  c");
    }

    void shareData()
    {
        QFETCH(QList<Folder>, folders);
        QFETCH(int, links);
        QFETCH(QStringList, outline);
        // The row's tag makes the user name unique. With one name for all rows, the view left open
        // by the first row would ignore the later lists.
        Peer gus(m_harness.m_fake, QString("gus_") + QTest::currentDataTag());
        ShareForm* view = Show(gus, folders);
        QVERIFY(view);
        // Top folders have no parent record, so gathering the records over all folders counts the
        // links directly.
        const ItemSet records = ShareOf(gus.m_user).GetItems("user_share_folder").GetItems("user_share_folder_parent");
        QCOMPARE(int(records.size()), links);
        QCOMPARE(Outline(view->FolderTree()), outline);
    }

    // Without expanding new shares only the top-level rows show.
    void newSharesStayCollapsedWhenAsked()
    {
        Settings::Set("expand_new_shares", "no");
        Peer lou(m_harness.m_fake, "lou");
        ShareForm* view = Show(lou, {{"a", {}}, {"a\\b", {}}, {"a\\b\\c", {}}});
        QVERIFY(view);
        // Outline lists rows below collapsed ones as well; the missing "+" is what shows that
        // nothing was expanded.
        QCOMPARE(Outline(view->FolderTree()), QStringList({"a", "  b", "    c"}));
    }

    void fileAttributes()
    {
        Peer hal(m_harness.m_fake, "hal");
        // This is 4294967301, which does not fit in 32 bits; cut down to them it would read 5.
        const qint64 big = 4LL * 1024 * 1024 * 1024 + 5;
        // The pairs are a code and a value. Code 2 gives the mode, with 7 read as "vbr" and 0 as
        // "cbr"; code 0 gives the bitrate and 1 the length. Code 9 leaves no trace in the four
        // values compared, and an attribute not sent reads as empty text.
        QVERIFY(Show(hal, {{"music", {Song("v.mp3", big, {{2, 7}, {0, 192}, {1, 185}, {9, 1}}),
                                      Song("c.mp3", 5, {{2, 0}})}}}));
        QMap<QString, QStringList> files;
        for (const Item& file : ShareOf("hal").GetItems("user_share_folder").GetItems("user_share_file")) {
            QStringList values;
            // The order of these types is the order of the values in the expected lists.
            for (const char* type : {"file_size", "bitrate_mode", "bitrate", "length_seconds"})
                values << file.HasItem(type).AsString();
            files[file.HasItem("user_share_file_name").AsString()] = values;
        }
        QCOMPARE(files.value("v.mp3"), QStringList({QString::number(big), "vbr", "192", "185"}));
        QCOMPARE(files.value("c.mp3"), QStringList({"5", "cbr", "", ""}));
    }

    // Only a failed message connection to the view's own user is reported,
    // once, with the port test link; the tool bar stays inert.
    void failuresAreReportedOnce()
    {
        Peer ivy(m_harness.m_fake, "ivy");
        ShareForm* view = sharesForm->OpenShareBrowse("ivy");
        QCOMPARE(ivy.NextRequest(), 4u);
        // Each of the three signals misses in one respect: the first names another user, the other
        // two the right user with a type other than "P". None may add a line.
        emit peerMessenger->ConnectionToUserFailed("someone", "P");
        emit peerMessenger->ConnectionToUserFailed("ivy", "F");
        emit peerMessenger->ConnectionToUserFailed("ivy", "D");
        QCOMPARE(Messages(view), QString("Requesting file list..."));
        emit peerMessenger->ConnectionToUserFailed("ivy", "P");
        // The repeat must leave the text as it is, since a second line would break the comparison.
        emit peerMessenger->ConnectionToUserFailed("ivy", "P");
        QCOMPARE(Messages(view), QString("Requesting file list...\n") + kFailure);
    }

    void anUnreachableUserShowsTheFailure()
    {
        // The server knows an address for this user, but it is the local machine with a port where
        // nothing answers, so the failure comes from a real attempt to connect.
        m_harness.m_fake.SetAddress("jo", {0x7F000001, DeadPort(), 0});
        QSignalSpy failures(peerMessenger, &PeerMessenger::ConnectionToUserFailed);
        ShareForm* view = sharesForm->OpenShareBrowse("jo");
        // Looks for this exact pair of user and type among all recorded signals, so other failures
        // may come before it.
        QTRY_VERIFY_WITH_TIMEOUT(failures.contains(QVariantList({"jo", "P"})), 10000);
        QCOMPARE(Messages(view), QString("Requesting file list...\n") + kFailure);
        const QString link = QString("http://127.0.0.1:1/porttest.php?port=%1").arg(Settings::Get("listening_port"));
        QVERIFY2(view->MessageBrowser()->toHtml().contains("href=\"" + link + "\""), qPrintable(link));
        // Emptied first, so that an empty list afterwards means that this press opened no dialog.
        m_harness.mp_prompts->m_records.clear();
        QVERIFY(Trigger(view->MessageBrowser(), "Save To File"));
        QVERIFY(m_harness.mp_prompts->m_records.isEmpty());
        // Here the action may be triggered but must change nothing: the same view is still last,
        // where a working re-browse would have put a new one.
        QVERIFY(Trigger(view->MessageBrowser(), "Re-Browse User"));
        QCOMPARE(Tabs()->widget(Tabs()->count() - 1), view);
    }
};

// The class is declared in a source file, so the moc output for its Q_OBJECT has to be included
// after it.
QTEST_MAIN(TestSharesForm)
#include "tst_sharesform.moc"
