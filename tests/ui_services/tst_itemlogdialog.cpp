/*
 * Checks what ItemLogDialog shows for one item by reading its tab titles and the plain text of its
 * pages. Records reach the item in two ways: Record attaches them straight to m_ann with a chosen
 * order and time, while the live test goes through Log and takes its stamps from the fake clock.
 * All tests share the global store d, so init empties it and builds the clock, types, form and
 * item again before each one.
 */
#include "support/FakeClock.h"
#include "store/Data.h"
#include "store/Log.h"
#include "store/Settings.h"
#include "store/TextDate.h"
#include "ui_services/DiagnosticsForm.h"
#include "ui_services/ItemLogDialog.h"

#include <QPointer>
#include <QTabWidget>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

// The per-item log viewer: pages by area, order, and records that arrive later.
class TestItemLogDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> mp_clock;
    std::unique_ptr<DiagnosticsForm> mp_form;
    Item m_ann;

    static QTabWidget* Pages(ItemLogDialog& i_dialog) { return i_dialog.findChild<QTabWidget*>("logTabWidget"); }

    static QStringList Titles(ItemLogDialog& i_dialog)
    {
        QStringList titles;
        for (int index = 0; index < Pages(i_dialog)->count(); ++index)
            titles << Pages(i_dialog)->tabText(index);
        return titles;
    }

    // Relies on the page being a QTextBrowser, since the cast is unchecked.
    static QStringList Lines(ItemLogDialog& i_dialog, int i_page)
    {
        const QString text = static_cast<QTextBrowser*>(Pages(i_dialog)->widget(i_page))->toPlainText();
        // Splitting an empty text would give a list with one empty string, so a page without
        // records is returned as an empty list.
        return text.isEmpty() ? QStringList() : text.split('\n');
    }

    // A record made by hand, as the log makes it.
    void Record(const QString& i_area, const QString& i_level, const QString& i_text, const QString& i_order,
                const QString& i_time = "Mon Jan 1 00:00:00 2024")
    {
        const Item record = d.GetType("item_log")->NewItem();
        record += d.GetType("log_time")->GetItem(i_time);
        record += d.GetType("log_area")->GetItem(i_area);
        // An empty level leaves the attribute off the record altogether instead of storing an
        // empty value.
        if (!i_level.isEmpty())
            record += d.GetType("log_level")->GetItem(i_level);
        record += d.GetType("log_text")->GetItem(i_text);
        record += d.GetType("log_order")->GetItem(i_order);
        m_ann += record;
    }

private slots:
    void init()
    {
        // The form goes before the store is reset, and m_ann is fetched last because it must
        // belong to the rebuilt user type.
        mp_form.reset();
        d.Reset();
        mp_clock = std::make_unique<FakeClock>();
        Settings::DeclareTypes();
        Type* user = d.NewType("user", Primary, false, true);
        user->RelateToType(d.NewType("is_tracked", Tertiary, true, true), Many, One, false);
        user->RelateToType(d.NewType("is_online", Tertiary, true, true), Many, One, false);
        mp_form = std::make_unique<DiagnosticsForm>();
        mp_form->Init();
        mp_form->RegisterLoggableItemType("user");
        m_ann = user->GetItem("ann");
    }

    void cleanup()
    {
        mp_form.reset();
        mp_clock.reset();
        d.Reset();
    }

    // Page 0 takes every record, and a record whose own area is "All" lands there a second time,
    // hence the two "d" lines. Text is indented three spaces for each level above 1: level 3 gives
    // six, level 2 gives three, and levels 1, 0 and none give no indent.
    void pagesFollowTheAreasInOrderOfFirstAppearance()
    {
        const QString time = "Mon Jan 1 00:00:00 2024";
        Record("Peer Messenger", "1", "a", "0");
        Record("Transfer Queue", "3", "b", "1");
        Record("Peer Messenger", "0", "c", "2");
        Record("All", "2", "d", "3");
        Record("Peer Messenger", "", "e", "4");
        ItemLogDialog dialog(m_ann);
        QCOMPARE(Titles(dialog), QStringList({"All", "Peer Messenger", "Transfer Queue"}));
        const QString stamp = "[" + time + "] ";
        QCOMPARE(Lines(dialog, 0), QStringList({stamp + "a", stamp + "      b", stamp + "c", stamp + "   d",
                                                stamp + "   d", stamp + "e"}));
        QCOMPARE(Lines(dialog, 1), QStringList({stamp + "a", stamp + "c", stamp + "e"}));
        QCOMPARE(Lines(dialog, 2), QStringList({stamp + "      b"}));
        QVERIFY(dialog.testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dialog.windowTitle(), QString("Item Log"));
    }

    // The orders 12, 2 and 10 must compare as numbers, giving 2, 10, 12. Compared as text they
    // would give 10, 12, 2.
    void recordsShowInLogOrderEvenWithEqualTimes()
    {
        Record("Server", "1", "third", "12");
        Record("Server", "1", "first", "2");
        Record("Server", "1", "second", "10");
        ItemLogDialog dialog(m_ann);
        const QString stamp = "[Mon Jan 1 00:00:00 2024] ";
        QCOMPARE(Lines(dialog, 1), QStringList({stamp + "first", stamp + "second", stamp + "third"}));
    }

    void liveRecordsAppendAtOnce()
    {
        Settings::Set("show_diagnostics", "yes");
        Settings::Set("user_level_logging", "yes");
        Log("Server", 1, "before", m_ann);
        // Allocated on the heap because the dialog deletes itself when closed; the QPointer turns
        // null once that has happened.
        auto* dialog = new ItemLogDialog(m_ann);
        QPointer<ItemLogDialog> guard(dialog);
        Log("Server", 2, "<b>after</b>", m_ann);
        Log("Server", 1, "someone else", d.GetType("user")->GetItem("bob"));
        const QString stamp = "[" + ToTextDate(mp_clock->CurrentDateTime()) + "] ";
        QCOMPARE(Lines(*dialog, 0), QStringList({stamp + "before", stamp + "   <b>after</b>"}));
        QCOMPARE(Lines(*dialog, 1), Lines(*dialog, 0));

        // Closing destroys the dialog, and its handler with it.
        dialog->show();
        dialog->close();
        // Closing only posts the deletion, and no event loop runs here to carry it out, so the
        // pending event is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        Log("Server", 1, "after close", m_ann);
    }

    void itemWithoutRecordsShowsAnEmptyAllPage()
    {
        ItemLogDialog dialog(m_ann);
        QCOMPARE(Titles(dialog), QStringList("All"));
        QCOMPARE(Lines(dialog, 0), QStringList());
    }
};

QTEST_MAIN(TestItemLogDialog)
#include "tst_itemlogdialog.moc"
