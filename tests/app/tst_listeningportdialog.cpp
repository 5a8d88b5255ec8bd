// The listening-port dialog: which numbers it takes, the boxes it shows and
// the pending port it leaves for the next start.
#include "support/FakePrompts.h"

#include "app/ChangeListeningPortDialog.h"
#include "store/Settings.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Lies outside Rejected (0) and Accepted (1), so finding it after a click means that the button
// left the dialog open.
const int kStillOpen = -1;
const QString kInvalid = "Invalid Port Number|Port number must be in the range of 1 to 65535.";
const QString kUnchanged = "Port Number Not Changed|Port number has not been changed.";
const QString kPending = "Change to Listening Port Pending|Changes to the listening port will take effect after a "
                         "client restart.";

// A null value removes the stored one, so that a later read gives a null item; an empty string is
// passed on to Settings::Set() like other text.
void StoreOrRemove(const char* ip_key, const QString& i_value)
{
    if (i_value.isNull())
        Settings::Key(ip_key).Disconnect("global_value");
    else
        Settings::Set(ip_key, i_value);
}

// Types into the port box as the user would (a null text leaves the box as
// shown), presses the button and returns the dialog's result or kStillOpen.
int Run(const QString& i_typed, const char* ip_button)
{
    ChangeListeningPortDialog dialog;
    QLineEdit* edit = dialog.findChild<QLineEdit*>("portEdit");
    if (!i_typed.isNull()) {
        // The box opens with a port in it, and typed digits would be added to that text if it were
        // not cleared. Single key presses make the box's own limits apply as they do for a user.
        edit->clear();
        QTest::keyClicks(edit, i_typed);
    }
    // A new QDialog already has the result 0, which equals Rejected, so without this a dialog left
    // open would look cancelled.
    dialog.setResult(kStillOpen);
    dialog.findChild<QPushButton*>(ip_button)->click();
    return dialog.result();
}

// Joins title and text with a bar, the form of the constants above, and keeps the order in which
// the boxes came.
QStringList Boxes(const FakePrompts& i_prompts)
{
    QStringList boxes;
    for (const FakePrompts::Record& record : i_prompts.m_records) {
        if (record.m_kind == FakePrompts::Kind::Information)
            boxes << record.m_title + "|" + record.m_text;
    }
    return boxes;
}

} // namespace

class TestListeningPortDialog : public QObject {
    Q_OBJECT

private slots:
    void init();

    void change_data();
    void change();
    void secondChangeReplacesFirst();
};

// QtTest calls this before each test function and each data row, so a port stored by one row
// cannot reach the next. The types are declared after the reset so that they apply to the fresh
// store.
void TestListeningPortDialog::init()
{
    d.Reset();
    Settings::DeclareTypes();
}

void TestListeningPortDialog::change_data()
{
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("pendingAfter");

    // Null means "no pending port" in the first and last columns, which is not the same as an
    // empty text.
    const QString none;
    const QString change = "changeButton";
    const int accepted = QDialog::Accepted;
    // The port in use is 2234 in every row.
    QTest::newRow("empty") << none << "" << change << kStillOpen << kInvalid << none;
    // 0 and 65536 are the nearest numbers outside the range, 1 and 65535 the outermost ones inside
    // it.
    QTest::newRow("0") << none << "0" << change << kStillOpen << kInvalid << none;
    QTest::newRow("1") << none << "1" << change << accepted << kPending << "1";
    QTest::newRow("65535") << none << "65535" << change << accepted << kPending << "65535";
    QTest::newRow("65536") << none << "65536" << change << kStillOpen << kInvalid << none;
    QTest::newRow("99999") << none << "99999" << change << kStillOpen << kInvalid << none;
    // The sixth digit is dropped while typing, so the button sees 12345, which is in range.
    QTest::newRow("six digits keep five") << none << "123456" << change << accepted << kPending << "12345";
    QTest::newRow("port in use, as shown") << none << QString() << change << kStillOpen << kUnchanged << none;
    // Typing the port in use does not withdraw the pending change: 5000 stays.
    QTest::newRow("port in use, change pending") << "5000" << "2234" << change << kStillOpen << kUnchanged
                                                 << "5000";
    // The entry is compared with the port in use, 2234, and not with the pending one, so entering
    // 5000 again is accepted and shows the box again.
    QTest::newRow("pending port again") << "5000" << "5000" << change << accepted << kPending << "5000";
    QTest::newRow("cancel") << "5000" << "6000" << "cancelButton" << int(QDialog::Rejected) << QString() << "5000";
}

void TestListeningPortDialog::change()
{
    QFETCH(QString, pending);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(QString, box);
    QFETCH(QString, pendingAfter);

    FakePrompts prompts;
    Settings::Set("listening_port", "2234");
    StoreOrRemove("new_listening_port", pending);
    QCOMPARE(Run(typed, button.toLatin1().constData()), result);
    QCOMPARE(Boxes(prompts), box.isNull() ? QStringList() : QStringList{box});
    const Item pendingValue = Settings::Key("new_listening_port")["global_value"];
    // QString treats null and empty as equal, so the next comparison alone would accept a stored
    // empty string where no value is expected.
    QCOMPARE(pendingValue.IsNull(), pendingAfter.isNull());
    QCOMPARE(pendingValue.AsString(), pendingAfter);
    QCOMPARE(Settings::Get("listening_port"), QString("2234"));
}

// Each Run() builds a new dialog, so the second one works from what the first left in the
// settings. 4000 must replace 3000, and the box must come both times.
void TestListeningPortDialog::secondChangeReplacesFirst()
{
    FakePrompts prompts;
    Settings::Set("listening_port", "2234");
    QCOMPARE(Run("3000", "changeButton"), int(QDialog::Accepted));
    QCOMPARE(Run("4000", "changeButton"), int(QDialog::Accepted));
    QCOMPARE(Settings::Get("new_listening_port"), QString("4000"));
    QCOMPARE(Boxes(prompts), (QStringList{kPending, kPending}));
}

QTEST_MAIN(TestListeningPortDialog)
#include "tst_listeningportdialog.moc"
