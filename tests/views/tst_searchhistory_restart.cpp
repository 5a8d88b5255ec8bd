/*
 * Fills the search box's history in one run of the main window, starts the next run and compares
 * the lists. SearchBox finds the box again through searchForm at each call, so no widget pointer
 * outlives its run.
 */
#include "app/MainWindow.h"
#include "store/Data.h"
#include "support/RestartFixture.h"
#include "views/search/SearchForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

namespace {

QComboBox* SearchBox()
{
    return searchForm->findChild<QComboBox*>("searchEdit");
}

QStringList Entries()
{
    QStringList entries;
    for (int i = 0; i < SearchBox()->count(); ++i)
        entries << SearchBox()->itemText(i);
    return entries;
}

} // namespace

// The search history typed in one run is offered, newest first, by the next.
class TestSearchHistoryRestart : public QObject {
    Q_OBJECT

private slots:
    void theHistoryComesBackNewestFirst()
    {
        RestartFixture runs;
        QVERIFY(runs.IsValid());
        QStringList expected;
        {
            runs.NextRun();
            QLineEdit* edit = SearchBox()->lineEdit();
            for (int i = 1; i <= 22; ++i) {
                QTest::keyClicks(edit, QString("song %1").arg(i));
                QTest::keyClick(edit, Qt::Key_Return);
            }
            // The 22 texts leave song 22 down to song 3 in the box. Repeating song 7 moves it to
            // the top instead of adding an entry, so song 3 stays last.
            QTest::keyClicks(edit, "song 7");
            QTest::keyClick(edit, Qt::Key_Return);
            expected = Entries();
            QCOMPARE(expected.size(), 20);
            QCOMPARE(expected.first(), QString("song 7"));
            QCOMPARE(expected.last(), QString("song 3"));
            // Without Return this text must reach neither the history nor the next run's edit
            // field.
            QTest::keyClicks(edit, "typed, not searched");
        }
        runs.NextRun();
        QCOMPARE(Entries(), expected);
        QCOMPARE(SearchBox()->lineEdit()->text(), QString());
    }
};

QTEST_MAIN(TestSearchHistoryRestart)
#include "tst_searchhistory_restart.moc"
