// Downloads saved in one run are listed by the next only once the transfer
// queues have restored them, in the order they were queued.
#include "TransferEntries.h"

#include "app/MainWindow.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "support/RestartFixture.h"
#include "ui_MainWindow.h"
#include "views/transfers/TransfersForm.h"

#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

class TestTransfersFormRestart : public QObject {
    Q_OBJECT

    // "user/folder/file" of every transfer row, top to bottom.
    static QStringList Rows(QTreeWidget* ip_tree)
    {
        QStringList rows;
        for (int u = 0; u < ip_tree->topLevelItemCount(); ++u)
            for (int f = 0; f < ip_tree->topLevelItem(u)->childCount(); ++f)
                for (int t = 0; t < ip_tree->topLevelItem(u)->child(f)->childCount(); ++t)
                    rows << ip_tree->topLevelItem(u)->text(0) + "/" + ip_tree->topLevelItem(u)->child(f)->text(1) +
                                "/" + ip_tree->topLevelItem(u)->child(f)->child(t)->text(2);
        return rows;
    }

private slots:
    void restoredDownloadsListedInQueueOrder()
    {
        RestartFixture runs;
        QVERIFY(runs.IsValid());
        {
            runs.NextRun();
            // Made last-queued first (the queues' order counter set back
            // before each), so that the store's order is the reverse.
            const auto add = [](int i_order, const QString& i_user, const QString& i_folder, const QString& i_status) {
                Settings::Set("transfer_order_counter", QString::number(i_order));
                NewDownload(i_user, i_folder, QString("d%1").arg(i_order), i_order, i_status);
            };
            add(5, "carol", "F", "queued");
            add(4, "bob", "F", "paused");
            add(3, "carol", "F", "complete");
            add(2, "bob", "G", "downloading");
            add(1, "carol", "F", "queued");
        }
        MainWindow& window = runs.NextRun(false);
        TransfersForm* form = window.Form().transfersForm;
        QTreeWidget* list = form->findChild<QTreeWidget*>("downloadsList");
        QSignalSpy completed(form, &TransfersForm::DownloadComplete);
        window.Init();
        // Rows made while the load replays the entries would follow the
        // store's order: carol's d5 first.
        QCOMPARE(Rows(list), QStringList({"carol/F/d1", "carol/F/d3", "carol/F/d5", "bob/G/d2", "bob/F/d4"}));
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.first().first().value<Item>()["file_name"].AsString(), QString("d3"));
        QCOMPARE(list->topLevelItem(1)->child(0)->child(0)->text(3), QString("queued"));
    }
};

QTEST_MAIN(TestTransfersFormRestart)
#include "tst_transfersform_restart.moc"
