// With "Clear Complete Downloads" ticked, downloads that were already
// complete when the saved transfers are listed at the next start are listed,
// then removed right after; the others stay.
#include "TransferEntries.h"

#include "app/MainWindow.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "support/RestartFixture.h"
#include "ui_MainWindow.h"
#include "views/transfers/TransfersForm.h"

#include <QCheckBox>
#include <QTreeWidget>
#include <QtTest>

// Runs the main window twice over one fixture: the first run makes three downloads and ticks the
// clear box, the second lists what was saved and lets the event loop drop the finished ones.
class TestTransferActionsRestart : public QObject {
    Q_OBJECT

    static QStringList Files(QTreeWidget* ip_tree)
    {
        // Walks user, folder and file rows in tree order; the file name is in column 2 of the
        // third level.
        QStringList files;
        for (int u = 0; u < ip_tree->topLevelItemCount(); ++u)
            for (int f = 0; f < ip_tree->topLevelItem(u)->childCount(); ++f)
                for (int t = 0; t < ip_tree->topLevelItem(u)->child(f)->childCount(); ++t)
                    files << ip_tree->topLevelItem(u)->child(f)->child(t)->text(2);
        return files;
    }

private slots:
    void restoredCompleteDownloadsCleared()
    {
        RestartFixture runs;
        QVERIFY(runs.IsValid());
        {
            MainWindow& window = runs.NextRun();
            NewDownload("bob", "F", "done", 1, "complete");
            NewDownload("bob", "F", "waiting", 1, "queued");
            NewDownload("carol", "G", "also done", 1, "complete");
            QCoreApplication::processEvents();
            window.Form().transfersForm->findChild<QCheckBox*>("clearDownloadsCheckBox")->setChecked(true);
            // Ticking the box leaves the two finished entries in place here, so three entries are
            // there for the next run.
            QCOMPARE(d.GetType("download_entry")->GetItems().size(), size_t(3));
        }
        MainWindow& window = runs.NextRun(false);
        TransfersForm* form = window.Form().transfersForm;
        QTreeWidget* list = form->findChild<QTreeWidget*>("downloadsList");
        // Called by hand, so that the list can be checked before the event loop runs again.
        window.Init();
        QVERIFY(form->findChild<QCheckBox*>("clearDownloadsCheckBox")->isChecked());
        // No events have run since Init(), so the finished rows still show; the removal comes with
        // the processEvents() below.
        QCOMPARE(Files(list), QStringList({"done", "waiting", "also done"}));
        QCoreApplication::processEvents();
        QCOMPARE(Files(list), QStringList({"waiting"}));
        QCOMPARE(d.GetType("download_entry")->GetItems().size(), size_t(1));
    }
};

QTEST_MAIN(TestTransferActionsRestart)
#include "tst_transferactions_restart.moc"
