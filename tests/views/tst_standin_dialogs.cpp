/*
 * Drives five small dialogs through their child widgets and checks the result both in the global
 * store and on screen. Before each test and each data row, the fixture empties the store, declares
 * the types again and rebuilds the managers, so no test sees values left by another. The helpers
 * find widgets by object name, type, click and read rows, and the tests then compare those rows
 * with the store's values. Dialogs held by a QPointer are closed and their pending deletions run
 * at once, which shows that they delete themselves.
 */
#include "app/SettingsSchema.h"
#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "transfers/TransferQueueManager.h"
#include "views/browse/ExcludedExtensionsDialog.h"
#include "views/browse/SharedFilesRescannedDialog.h"
#include "views/browse/SharedFolderScanningInProgressDialog.h"
#include "views/rooms/ColorSelectionDialog.h"
#include "views/rooms/FilterWordsDialog.h"
#include "support/EventRecorder.h"
#include "support/FakePrompts.h"
#include "support/TypeValues.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

QStringList Rows(QWidget* ip_dialog, const char* i_list)
{
    // A list that is not found gives no rows instead of a crash.
    QStringList rows;
    auto* list = ip_dialog->findChild<QListWidget*>(i_list);
    for (int row = 0; list && row < list->count(); ++row)
        rows << list->item(row)->text();
    return rows;
}

// Types the texts one after the other into the field and presses the button.
void TypeEach(QWidget* ip_dialog, const char* i_edit, const char* i_button, const QStringList& i_texts)
{
    // setText replaces the whole content, so text that a dialog leaves in the field never runs
    // into the next one.
    for (const QString& text : i_texts) {
        ip_dialog->findChild<QLineEdit*>(i_edit)->setText(text);
        ip_dialog->findChild<QPushButton*>(i_button)->click();
    }
}

void SelectRow(QWidget* ip_dialog, const char* i_list, const QString& i_text)
{
    auto* list = ip_dialog->findChild<QListWidget*>(i_list);
    // The row must exist, because first() on an empty result is not allowed. The match is exact
    // and does not find "loaded" by "load".
    list->findItems(i_text, Qt::MatchExactly).first()->setSelected(true);
}

void FlushDeletes()
{
    // deleteLater() only posts an event. Sending the posted DeferredDelete events here, for every
    // receiver (null), makes the deletion happen before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestStandInDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<DataSaver> m_saver;
    std::unique_ptr<SharedFoldersManager> m_shares;
    std::unique_ptr<TransferQueueManager> m_transfers;

private slots:
    void init()
    {
        // The managers and the saver go in the reverse order of their creation, and before the
        // store is emptied, so their destructors still find the store as they knew it.
        m_transfers.reset();
        m_shares.reset();
        m_saver.reset();
        d.Reset();
        m_saver.reset(new DataSaver);
        // The types are declared before the managers are built on the store that holds them.
        Settings::DeclareTypes();
        Server::CreateData();
        SettingsSchema::DeclareTypes();
        m_shares.reset(new SharedFoldersManager(nullptr));
        m_transfers.reset(new TransferQueueManager);
    }

    void cleanupTestCase()
    {
        // Without this the members would be destroyed with the test object, after the store had
        // been emptied by the last line.
        m_transfers.reset();
        m_shares.reset();
        m_saver.reset();
        d.Reset();
    }

    void filterWordsAreTrimmedLowerCasedAndSorted_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("fieldAfter");
        QTest::newRow("trimmed, lower case") << QStringList({"  SpAm  "}) << QStringList({"spam"}) << "";
        QTest::newRow("inner blanks kept") << QStringList({"two words"}) << QStringList({"two words"}) << "";
        // A blank entry is refused and its text stays in the field, while an accepted or repeated
        // word clears it.
        QTest::newRow("blank ignored") << QStringList({"   "}) << QStringList() << "   ";
        // All three texts become "spam" after lower-casing, so the store holds one value and the
        // list one row.
        QTest::newRow("one row per word") << QStringList({"spam", "SPAM", "spam"}) << QStringList({"spam"}) << "";
        QTest::newRow("sorted") << QStringList({"zeta", "alpha", "mid"}) << QStringList({"alpha", "mid", "zeta"})
                                << "";
    }

    void filterWordsAreTrimmedLowerCasedAndSorted()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, words);
        QFETCH(QString, fieldAfter);
        FilterWordsDialog dialog(nullptr);
        TypeEach(&dialog, "wordEdit", "addButton", typed);
        QCOMPARE(SortedTypeValues("filter_word"), words);
        QCOMPARE(Rows(&dialog, "wordList"), words);
        QCOMPARE(dialog.findChild<QLineEdit*>("wordEdit")->text(), fieldAfter);
    }

    void filterWordsFollowTheStore()
    {
        // This word is in the store before the dialog exists, so the list has to be filled at
        // construction and not only by later changes.
        d.GetType("filter_word")->GetItem(Value("loaded"));
        auto dialog = std::make_unique<FilterWordsDialog>(nullptr);
        QCOMPARE(FilterWordsDialog::Obj(), dialog.get());
        QCOMPARE(Rows(dialog.get(), "wordList"), QStringList({"loaded"}));
        // Constructing the dialog does not show it; the clicks below work on hidden widgets too.
        QVERIFY(dialog->isHidden());
        TypeEach(dialog.get(), "wordEdit", "addButton", {"added"});
        SelectRow(dialog.get(), "wordList", "loaded");
        dialog->findChild<QPushButton*>("removeButton")->click();
        QCOMPARE(SortedTypeValues("filter_word"), QStringList({"added"}));
        QCOMPARE(Rows(dialog.get(), "wordList"), QStringList({"added"}));
        dialog.reset();
        QCOMPARE(FilterWordsDialog::Obj(), nullptr);
        // A store change after the dialog's end: a handler still registered for it would be called
        // on a destroyed object here.
        d.GetType("filter_word")->GetItem(Value("after"));
    }

    void excludedExtensionsAsTyped_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("extensions");
        // The store holds ".ini" before anything is typed, so it is expected in each row of this
        // table.
        QTest::newRow("trimmed") << QStringList({"  .nfo "}) << QStringList({".ini", ".nfo"});
        QTest::newRow("only blanks") << QStringList({"   "}) << QStringList({".ini"});
        QTest::newRow("existing") << QStringList({".ini"}) << QStringList({".ini"});
        // Extensions differ by case, unlike filter words: ".INI" becomes a second entry beside
        // ".ini" and sorts before it. A text without a dot is taken as it is.
        QTest::newRow("case kept") << QStringList({".INI", "txt"}) << QStringList({".INI", ".ini", "txt"});
    }

    void excludedExtensionsAsTyped()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, extensions);
        m_transfers->NoData();
        QPointer<ExcludedExtensionsDialog> dialog = new ExcludedExtensionsDialog(nullptr);
        TypeEach(dialog, "newExtensionEdit", "newExtensionButton", typed);
        QCOMPARE(SortedTypeValues("excluded_download_extension"), extensions);
        QStringList rows = Rows(dialog, "extensionListWidget");
        // Only the content is compared, not the order in which the list shows it.
        rows.sort();
        QCOMPARE(rows, extensions);
        // The field is emptied in each case, even after blanks or an extension that is already
        // listed.
        QVERIFY(dialog->findChild<QLineEdit*>("newExtensionEdit")->text().isEmpty());
        dialog->close();
        FlushDeletes();
    }

    void excludedExtensionRemovedAndDialogClosed()
    {
        m_transfers->NoData();
        QPointer<ExcludedExtensionsDialog> dialog = new ExcludedExtensionsDialog(nullptr);
        QCOMPARE(excludedExtensionsDialog, dialog.data());
        // Added straight to the store, not through the field; the open dialog has to list it by
        // itself.
        d.GetType("excluded_download_extension")->GetItem(Value(".nfo"));
        SelectRow(dialog, "extensionListWidget", ".ini");
        dialog->OnRemoveExcludedExtension();
        QCOMPARE(SortedTypeValues("excluded_download_extension"), QStringList({".nfo"}));
        QCOMPARE(Rows(dialog, "extensionListWidget"), QStringList({".nfo"}));
        dialog->close();
        FlushDeletes();
        QVERIFY(dialog.isNull());
        QCOMPARE(excludedExtensionsDialog, nullptr);
        // With the dialog gone and its global pointer null, a further extension must not reach it.
        d.GetType("excluded_download_extension")->GetItem(Value(".sfv"));
    }

    // A new share is announced as a scan: the progress window goes by itself.
    void scanProgressClosesWhenTheScanEnds()
    {
        QPointer<SharedFolderScanningInProgressDialog> progress = new SharedFolderScanningInProgressDialog(nullptr);
        m_shares->AddSharedFolder("/music");
        // The test never closes the window. Adding the share has already asked for its deletion,
        // and this call only carries it out.
        FlushDeletes();
        QVERIFY(progress.isNull());
    }

    void rescanReportAppendsLines()
    {
        QPointer<SharedFilesRescannedDialog> report = new SharedFilesRescannedDialog(nullptr);
        report->Append("3 files added.");
        report->Append("0 files removed.");
        // Appended lines are separated by one line break, with none after the last.
        QCOMPARE(report->findChild<QPlainTextEdit*>("plainTextEdit")->toPlainText(),
                 QString("3 files added.\n0 files removed."));
        report->close();
        FlushDeletes();
        QVERIFY(report.isNull());
    }

    // Captions in order; a chosen colour is stored in lower case for that key
    // alone, even when another key shared its old colour; a cancelled picker
    // and the same colour again change nothing.
    void colorsListedByCaptionAndStored()
    {
        SettingsSchema::WriteColorDefaults(QPalette(QColor("#102030")));
        const Item status("color_setting", Value("chat_status"));
        const Item timestamp("color_setting", Value("chat_timestamp"));
        // Both keys now share one value item. Writing the new colour into that item would change
        // the timestamp colour as well, so the dialog has to give the status key a value of its
        // own.
        timestamp.Connect(status["color_setting_value"]);
        FakePrompts prompts;
        // One queued colour answers one picker. The first click uses it up, so the second click
        // meets an empty queue and counts as cancelled.
        prompts.m_colors << QColor("#ABCDEF");
        QPointer<ColorSelectionDialog> dialog = new ColorSelectionDialog(nullptr);
        auto* box = dialog->findChild<QComboBox*>("colorSelectionBox");
        auto* preview = dialog->findChild<QLineEdit*>("colorDisplay");
        QCOMPARE(dialog->windowTitle(), QString("Select Colors"));
        QVERIFY(preview->isReadOnly());
        QCOMPARE(box->count(), 16);
        QCOMPARE(box->currentText(), QString("Button Background"));
        QCOMPARE(box->itemText(2), QString("Chat - Own Messages"));
        QCOMPARE(box->itemText(15), QString("Window Text"));
        box->setCurrentIndex(box->findText("Chat - Statuses"));
        // The preview shows the colour as the background of its field, that is the Base role of
        // its palette.
        QCOMPARE(preview->palette().color(QPalette::Base), QColor("#339933"));
        dialog->findChild<QPushButton*>("changeColorButton")->click();
        QCOMPARE(status["color_setting_value"].AsString(), QString("#abcdef"));
        QCOMPARE(timestamp["color_setting_value"].AsString(), QString("#339933"));
        QCOMPARE(preview->palette().color(QPalette::Base), QColor("#abcdef"));
        dialog->findChild<QPushButton*>("changeColorButton")->click();
        QCOMPARE(status["color_setting_value"].AsString(), QString("#abcdef"));
        // The picker was opened with the stored colour as its starting point.
        QCOMPARE(prompts.m_records.last().m_text, QString("#abcdef"));
        // The same colour picked again changes nothing in the store.
        EventRecorder events;
        events.WatchStore(d);
        prompts.m_colors << QColor("#ABCDEF");
        dialog->findChild<QPushButton*>("changeColorButton")->click();
        // Three clicks opened three pickers, so the empty event list below means that the same
        // colour was picked and not written.
        QCOMPARE(prompts.m_records.size(), 3);
        QCOMPARE(events.m_lines, QStringList());
        dialog->close();
        FlushDeletes();
        QVERIFY(dialog.isNull());
    }
};

QTEST_MAIN(TestStandInDialogs)
#include "tst_standin_dialogs.moc"
