// The Received Searches page of the Search tab on the whole started window:
// searches of other users sent by the fake server reach the client's shares
// component, which answers them from the own shares, and the page lists
// them.
#include "SearchViewsTest.h"

#include "app/MainWindow.h"
#include "shares/SharedFoldersManager.h"
#include "support/MainWindowHarness.h"
#include "support/Wire.h"
#include "ui_MainWindow.h"
#include "views/browse/ReceivedSearchesForm.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr quint32 kFileSearch = 26;
const QColor kMatchColor("#005500");

QTreeWidget* List()
{
    return receivedSearchesForm->searchList();
}

// Each row as "search|match".
QStringList Rows()
{
    QStringList rows;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
        rows << List()->topLevelItem(i)->text(0) + "|" + List()->topLevelItem(i)->text(1);
    return rows;
}

} // namespace

class TestReceivedSearches : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    FakeServer& m_fake = m_harness.m_fake;
    quint32 m_token = 0;
    QStringList m_sent;

    // Other users' searches as the server passes them on, each processed by
    // the shares component before this returns.
    void Receive(const QStringList& i_texts)
    {
        QSignalSpy processed(sharedFoldersManager, &SharedFoldersManager::SearchProcessed);
        for (const QString& text : i_texts)
            m_fake.Send(m_fake.SessionCount() - 1, kFileSearch, Wire().Str("searcher").U32(++m_token).Str(text));
        QVERIFY(QTest::qWaitFor([&] { return processed.count() == i_texts.size(); }, 10000));
    }

    QWidget* ShowPage()
    {
        // The scan of the share in initTestCase had a window of its own.
        m_harness.Window().activateWindow();
        Ui_MainWindow& form = m_harness.Window().Form();
        form.tabControl->setCurrentWidget(form.searchTab);
        searchForm->findChild<QTabWidget*>("tabWidget")->setCurrentWidget(receivedSearchesForm);
        return List();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start());
        QVERIFY(m_harness.LogIn());
        QVERIFY(QTest::qWaitFor([] { return !sharedFoldersManager->IsMergePending(); }, 60000));
        const QString folder = m_harness.m_home.path() + "/share";
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + "/holiday song.mp3");
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        file.close();
        sharedFoldersManager->AddSharedFolder(folder).NewItem("shared_public");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void init()
    {
        List()->clear();
    }

    // Newest on top; an answered search says "Match" in dark green, another
    // leaves the column empty; the same text twice is two rows; no row is
    // left current.
    void rowsNewestFirstWithTheirMatch()
    {
        List()->setCurrentItem(nullptr);
        Receive({"holiday"});
        QTRY_COMPARE(Rows(), QStringList("holiday|Match"));
        List()->setCurrentItem(List()->topLevelItem(0));
        Receive({"nothing here", "holiday song", "nothing here"});
        QTRY_COMPARE(Rows(), QStringList({"nothing here|", "holiday song|Match", "nothing here|", "holiday|Match"}));
        QCOMPARE(List()->topLevelItem(1)->foreground(1).color(), kMatchColor);
        QCOMPARE(List()->currentItem(), nullptr);
        QCOMPARE(List()->headerItem()->text(0), QString("Search"));
        QCOMPARE(List()->headerItem()->text(1), QString("Match"));
        QCOMPARE(List()->columnWidth(0), 320);
        QCOMPARE(List()->columnWidth(1), 50);
    }

    // The list keeps the 500 newest: the 501st pushes the oldest out.
    void theOldestGoesPastFiveHundred()
    {
        QStringList texts;
        for (int i = 1; i <= 502; ++i)
            texts << QString("search %1").arg(i);
        Receive(texts.mid(0, 500));
        QTRY_COMPARE(List()->topLevelItemCount(), 500);
        QCOMPARE(List()->topLevelItem(0)->text(0), QString("search 500"));
        QCOMPARE(List()->topLevelItem(499)->text(0), QString("search 1"));
        Receive(texts.mid(500, 1));
        QTRY_COMPARE(List()->topLevelItem(0)->text(0), QString("search 501"));
        QCOMPARE(List()->topLevelItemCount(), 500);
        QCOMPARE(List()->topLevelItem(499)->text(0), QString("search 2"));
        Receive(texts.mid(501));
        QTRY_COMPARE(List()->topLevelItem(0)->text(0), QString("search 502"));
        QCOMPARE(List()->topLevelItemCount(), 500);
        QCOMPARE(List()->topLevelItem(499)->text(0), QString("search 3"));
    }

    // "Pause" on the tool bar drops what arrives, never shown later;
    // "Resume" takes the next search again.
    void pauseDropsAndResumeRestarts()
    {
        QWidget* page = ShowPage();
        QVERIFY(searchtest::ShownActions(page).contains("Pause"));
        QVERIFY(searchtest::Trigger(page, "Pause"));
        QVERIFY(searchtest::ShownActions(page).contains("Resume"));
        QVERIFY(!searchtest::ShownActions(page).contains("Pause"));
        Receive({"while paused", "holiday"});
        QCOMPARE(Rows(), QStringList());

        QVERIFY(searchtest::Trigger(page, "Resume"));
        QVERIFY(searchtest::ShownActions(page).contains("Pause"));
        // Dropped searches never wait: had they, they would show with this one.
        Receive({"after"});
        QTRY_COMPARE(Rows(), QStringList("after|"));
    }

    // The action of another widget with the same id leaves the list running.
    void anotherWidgetsTriggerIsIgnored()
    {
        QWidget other;
        emit actionBar->ActionTriggered(&other, "pause_unpause");
        Receive({"still listed"});
        QTRY_COMPARE(Rows(), QStringList("still listed|"));
    }
};

QTEST_MAIN(TestReceivedSearches)
#include "tst_receivedsearches.moc"
