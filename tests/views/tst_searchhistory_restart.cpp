#include "app/MainWindow.h"
#include "store/Data.h"
#include "support/FakePrompts.h"
#include "views/search/SearchForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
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

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
    }

    void theHistoryComesBackNewestFirst()
    {
        FakePrompts prompts;
        QStringList expected;
        {
            MainWindow window;
            window.Init();
            QLineEdit* edit = SearchBox()->lineEdit();
            for (int i = 1; i <= 22; ++i) {
                QTest::keyClicks(edit, QString("song %1").arg(i));
                QTest::keyClick(edit, Qt::Key_Return);
            }
            QTest::keyClicks(edit, "song 7");
            QTest::keyClick(edit, Qt::Key_Return);
            expected = Entries();
            QCOMPARE(expected.size(), 20);
            QCOMPARE(expected.first(), QString("song 7"));
            QCOMPARE(expected.last(), QString("song 3"));
            QTest::keyClicks(edit, "typed, not searched");
        }
        d.Reset();

        MainWindow window;
        window.Init();
        QCOMPARE(Entries(), expected);
        QCOMPARE(SearchBox()->lineEdit()->text(), QString());
    }
};

QTEST_MAIN(TestSearchHistoryRestart)
#include "tst_searchhistory_restart.moc"
