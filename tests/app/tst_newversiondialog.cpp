// The new-version dialog: the builds as dates, the description as plain
// text, what Skip stores, and Download handing the link over and quitting.
#include "support/FakePrompts.h"
#include "support/RecordingDesktopServices.h"

#include "app/BuildVersion.h"
#include "app/NewVersionDialog.h"
#include "store/Settings.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// A build is a date written as one number, year first, so this one shows as "Build 12/31/2099" and
// a later date is always a larger number.
const qint64 kOffered = 20991231;

// The dialog has no parent and the pointer does not own it. The QPointer turns null when the
// dialog deletes itself, which is how the tests see that it is gone.
QPointer<NewVersionDialog> NewDialog(const QString& i_link = "http://example.org/new.tgz",
                                     const QStringList& i_description = {})
{
    return new NewVersionDialog(kOffered, i_link, i_description);
}

// Runs deferred deletions, so that a dialog closed with delete-on-close is gone.
void DeleteClosed()
{
    // Asks for this event type by name, because ordinary event processing outside a running loop
    // leaves deferred deletions waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Finds the button by object name without a check, so the name must exist in the dialog.
void Press(NewVersionDialog* ip_dialog, const char* ip_button)
{
    ip_dialog->findChild<QPushButton*>(ip_button)->click();
}

} // namespace

// Qt Test runs the slots in the order declared here, whatever the order of their definitions
// below. Each row starts with init, and each test looks at the dialog through its child widgets
// and at the stored setting skip_version.
class TestNewVersionDialog : public QObject {
    Q_OBJECT

private slots:
    void init();

    void buildsShownAsDates_data();
    void buildsShownAsDates();
    void descriptionShownAsPlainText_data();
    void descriptionShownAsPlainText();
    void skipStoresTheBuildReceived();
    void escapeStoresNothing();
    // Last: it runs the application's event loop until the dialog quits it.
    void download_data();
    void download();
};

void TestNewVersionDialog::init()
{
    // The reset empties the store, so the setting types are declared again before a test can use
    // them.
    d.Reset();
    Settings::DeclareTypes();
    // A global that buildsShownAsDates changes, so it is set back for each row.
    g_currentVersion = 20131106;
}

void TestNewVersionDialog::buildsShownAsDates_data()
{
    QTest::addColumn<qint64>("version");
    QTest::addColumn<QString>("text");
    QTest::newRow("running build") << qint64(20131106) << "Build 11/6/2013";
    // 20140105 splits into 2014, 01 and 05, and month and day lose their leading zero: "1/5/2014".
    QTest::newRow("one-digit month and day") << qint64(20140105) << "Build 1/5/2014";
    QTest::newRow("two-digit month and day") << qint64(20991231) << "Build 12/31/2099";
    QTest::newRow("one-digit month, two-digit day") << qint64(20200910) << "Build 9/10/2020";
}

void TestNewVersionDialog::buildsShownAsDates()
{
    QFETCH(qint64, version);
    QFETCH(QString, text);
    // The running and the offered build are made equal, so that one expected text serves for both
    // fields.
    g_currentVersion = version;
    NewVersionDialog dialog(version, "http://example.org/new.tgz", {});
    QCOMPARE(dialog.windowTitle(), QString("LarkspurQt Update"));
    QLineEdit* current = dialog.findChild<QLineEdit*>("currentVersionEdit");
    QCOMPARE(current->text(), text);
    QVERIFY(current->isReadOnly());
    QCOMPARE(dialog.findChild<QLineEdit*>("newVersionEdit")->text(), text);
}

void TestNewVersionDialog::descriptionShownAsPlainText_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QStringList();
    QTest::newRow("plain lines") << QStringList{"Faster searches.", "", "Fewer crashes."};
    QTest::newRow("markup") << QStringList{"<b>bold</b> & <a href=\"file:///etc\">link</a>", "<img src=x>"};
}

void TestNewVersionDialog::descriptionShownAsPlainText()
{
    QFETCH(QStringList, lines);
    NewVersionDialog dialog(kOffered, "http://example.org/new.tgz", lines);
    QTextEdit* description = dialog.findChild<QTextEdit*>("descriptionEdit");
    QVERIFY(description->isReadOnly());
    QCOMPARE(description->toPlainText(), lines.join('\n'));
    // An empty document still has one block, hence the lower limit of 1. Three lines give three
    // blocks, the blank one included.
    QCOMPARE(description->document()->blockCount(), qMax(1, lines.size()));
    // With the cursor at the start, a long description opens at its top and not at its end.
    QCOMPARE(description->textCursor().position(), 0);
}

void TestNewVersionDialog::skipStoresTheBuildReceived()
{
    // An older value is stored first, so the check proves that Skip replaces it.
    Settings::Set("skip_version", "20990101");
    QPointer<NewVersionDialog> dialog = NewDialog();
    dialog->show();
    QLineEdit* offered = dialog->findChild<QLineEdit*>("newVersionEdit");
    // Changes the text on show to another date. Skip must still store 20991231, the number given
    // to the constructor, and not read the field back.
    offered->clear();
    QTest::keyClicks(offered, "Build 1/1/2200");
    Press(dialog, "skipButton");
    QCOMPARE(Settings::Get("skip_version"), QString::number(kOffered));
    // The dialog is only marked for deletion when it closes, so the pointer turns null after this
    // call and not before.
    DeleteClosed();
    QVERIFY(dialog.isNull());
}

void TestNewVersionDialog::escapeStoresNothing()
{
    Settings::Set("skip_version", "20990101");
    QPointer<NewVersionDialog> dialog = NewDialog();
    dialog->show();
    // Closes the dialog as a user would without choosing a button. The older value must survive.
    QTest::keyClick(dialog, Qt::Key_Escape);
    DeleteClosed();
    QVERIFY(dialog.isNull());
    QCOMPARE(Settings::Get("skip_version"), QString("20990101"));
}

void TestNewVersionDialog::download_data()
{
    QTest::addColumn<QString>("link");
    // True only for http and https links. Others must be refused with a box, and the application
    // keeps running.
    QTest::addColumn<bool>("opens");
    QTest::newRow("http") << "http://example.org/Linux/client-2099.tgz" << true;
    QTest::newRow("https") << "https://example.org/Linux/client-2099.tgz" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("no scheme") << "example.org/client.tgz" << false;
}

// The application's loop stands for main's: a quit ends it with status 0,
// after which main destroys the main window, whose destructor saves.
void TestNewVersionDialog::download()
{
    QFETCH(QString, link);
    QFETCH(bool, opens);
    // Both recorders have to live until exec returns, as the click and what follows from it happen
    // inside the loop.
    FakePrompts prompts;
    RecordingDesktopServices desktop;
    QPointer<NewVersionDialog> dialog = NewDialog(link);
    dialog->show();
    QTimer guard;
    guard.setSingleShot(true);
    // Ends the loop with status 1, so that it can be told from the dialog's own quit with status
    // 0.
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    // For a good link this is only an upper limit. For a refused one it is the expected end, so it
    // is kept short.
    guard.start(opens ? 5000 : 300);
    // Queued, so that the click comes once the loop is running; a quit requested before exec would
    // have no effect on it.
    QTimer::singleShot(0, dialog.data(), [&dialog] { Press(dialog, "downloadButton"); });
    const int status = QApplication::exec();
    guard.stop();

    QCOMPARE(status, opens ? 0 : 1);
    QCOMPARE(desktop.m_opened, opens ? QList<QUrl>{QUrl(link)} : QList<QUrl>());
    // A refused link is reported in exactly one box, and an accepted one opens none.
    QCOMPARE(prompts.m_records.size(), opens ? 0 : 1);
    // The dialog is not closed by Download; it goes with the main window.
    QVERIFY(!dialog.isNull());
    // Download must leave the skipped build unset, or the user would stop being offered a version
    // not yet installed.
    QVERIFY(Settings::Key("skip_version")["global_value"].IsNull());
    // Nothing else owns the dialog here, so the test deletes it.
    delete dialog;
}

QTEST_MAIN(TestNewVersionDialog)
#include "tst_newversiondialog.moc"
