/*
 * Puts a live tool bar into a shown window, moves the keyboard focus between widgets and compares
 * what the bar lists afterwards. Registrations, keys and settings live in the global store d, so
 * init() and cleanup() empty it around each test. Set-up has a fixed order: setting types are
 * declared before the bar is built, and Init() runs once the bar sits in the window's layout. The
 * helpers flatten the bar's actions into string lists, so one comparison covers order, text and
 * visibility.
 */
#include "support/FakeApplicationHost.h"
#include "support/RecordingDesktopServices.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "ui_services/ActionSetToolBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtTest>
#include <memory>

namespace {

// What the bar shows, left to right: button and label texts, "<spacer>",
// action texts with " (hidden)" for invisible ones.
QStringList Shown(const ActionSetToolBar& i_bar)
{
    QStringList shown;
    for (QAction* action : i_bar.actions()) {
        auto* widgetAction = qobject_cast<QWidgetAction*>(action);
        // Buttons and labels sit on the bar inside a QWidgetAction, while the actions of a set are
        // plain QActions without a widget. A widget that is neither button nor label counts as the
        // spacer.
        QWidget* widget = widgetAction ? widgetAction->defaultWidget() : nullptr;
        if (auto* button = qobject_cast<QPushButton*>(widget))
            shown << button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            shown << label->text();
        else if (widget)
            shown << "<spacer>";
        else
            shown << action->text() + (action->isVisible() ? "" : " (hidden)");
    }
    return shown;
}

// The status button and a blank label lead the bar, the spacer and the supporter button end it. An
// empty list therefore means that no action set is shown, not that the bar is empty.
QStringList WithFixedParts(const QStringList& i_actions)
{
    return QStringList({"Available", " "}) + i_actions + QStringList({"<spacer>", "Support Larkspur!"});
}

// Takes the first match and also finds hidden actions. The callers trigger the result without a
// null check, so the text has to be on the bar.
QAction* ShownAction(const ActionSetToolBar& i_bar, const QString& i_text)
{
    for (QAction* action : i_bar.actions()) {
        if (action->text() == i_text)
            return action;
    }
    return nullptr;
}

// A negative position counts from the end: with 5 actions, -1 becomes 5 - 1 = 4, the last one. The
// position must hold a widget action, since the cast result is used unchecked.
QPushButton* Button(const ActionSetToolBar& i_bar, int i_fromEnd)
{
    const QList<QAction*> actions = i_bar.actions();
    auto* widgetAction = qobject_cast<QWidgetAction*>(actions.at(i_fromEnd < 0 ? actions.size() + i_fromEnd : i_fromEnd));
    return qobject_cast<QPushButton*>(widgetAction->defaultWidget());
}

// A registered view: a container with a line edit that takes the focus.
struct View {
    // Owned through Qt parents: the window owns the container and the container owns the edit, so
    // deleting mp_widget takes the edit along.
    QWidget* mp_widget;
    QLineEdit* mp_edit;
};

// The parent needs a layout already, because the new container is added to it.
View NewView(QWidget* ip_parent)
{
    auto* widget = new QWidget(ip_parent);
    auto* edit = new QLineEdit(widget);
    ip_parent->layout()->addWidget(widget);
    return {widget, edit};
}

void FocusOn(QWidget* ip_widget)
{
    // Qt gives the focus at once only inside the active window, so the tests show and activate the
    // window before they come here. Processing events then lets queued reactions finish before the
    // caller compares.
    ip_widget->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
}

} // namespace

// The context tool bar follows real focus changes between registered views.
class TestActionSetToolBar : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> mp_window;
    // Owned by mp_window, and so dangling between cleanup() and the next init().
    ActionSetToolBar* mp_bar = nullptr;

private slots:
    void init()
    {
        // The window goes first, so that no bar is alive when the store loses its items.
        mp_window.reset();
        d.Reset();
        Settings::DeclareTypes();
        mp_window = std::make_unique<QWidget>();
        new QVBoxLayout(mp_window.get());
        mp_bar = new ActionSetToolBar(mp_window.get());
        mp_window->layout()->addWidget(mp_bar);
        mp_bar->Init();
    }

    void cleanup()
    {
        mp_window.reset();
        d.Reset();
    }

    void focusShowsTheViewsSetWithItsOwnTextsAndMarks()
    {
        // The order of these calls is the order in which the actions are expected on the bar.
        mp_bar->AddSetAction("files", "open", "Open", "", false);
        mp_bar->AddSetAction("files", "close", "Close", "", false);
        mp_bar->AddSetAction("files", "drop", "Drop", "", false);
        const View first = NewView(mp_window.get());
        const View second = NewView(mp_window.get());
        auto* elsewhere = new QLineEdit(mp_window.get());
        mp_bar->RegisterWidget(first.mp_widget, "files");
        // Both views share one set, so any difference between them below comes from the texts and
        // marks of the single widget.
        mp_bar->RegisterWidget(second.mp_widget, "files");
        // The same text for another id of another widget must not leak.
        mp_bar->SetWidgetActionText(first.mp_widget, "close", "Shut");
        mp_bar->SetWidgetActionText(second.mp_widget, "drop", "Shut");
        // The mark belongs to the second view alone; the first one must go on showing "Open".
        mp_bar->SetWidgetActionHidden(second.mp_widget, "open", true);
        mp_window->show();
        QApplication::setActiveWindow(mp_window.get());

        FocusOn(first.mp_edit);
        QCOMPARE(Shown(*mp_bar), WithFixedParts({"Open", "Shut", "Drop"}));
        FocusOn(second.mp_edit);
        // "Close" is back to the text of the set, because "Shut" was given to that id for the
        // first view only.
        QCOMPARE(Shown(*mp_bar), WithFixedParts({"Open (hidden)", "Close", "Shut"}));
        FocusOn(elsewhere);
        // Focus on an unregistered widget removes the set's actions and leaves the fixed parts.
        QCOMPARE(Shown(*mp_bar), WithFixedParts({}));
        FocusOn(first.mp_edit);
        QCOMPARE(Shown(*mp_bar), WithFixedParts({"Open", "Shut", "Drop"}));

        // A text or mark for the shown widget applies at once; for another at its next rebuild.
        mp_bar->SetWidgetActionText(first.mp_widget, "close", "Close now");
        // The first view has the focus here, so these two changes show without a focus change,
        // while those for the second view must not disturb the bar.
        mp_bar->SetWidgetActionHidden(first.mp_widget, "drop", true);
        mp_bar->SetWidgetActionHidden(second.mp_widget, "open", false);
        mp_bar->SetWidgetActionText(second.mp_widget, "close", "Later");
        QCOMPARE(Shown(*mp_bar), WithFixedParts({"Open", "Close now", "Drop (hidden)"}));
        FocusOn(second.mp_edit);
        // "Drop" still reads "Shut" from the start of the test: new texts for one id leave those
        // of the others alone.
        QCOMPARE(Shown(*mp_bar), WithFixedParts({"Open", "Later", "Shut"}));
    }

    void focusOnATabBarShowsThePageOnDisplay()
    {
        mp_bar->AddSetAction("one", "a", "From one", "", false);
        mp_bar->AddSetAction("two", "b", "From two", "", false);
        auto* tabs = new QTabWidget(mp_window.get());
        mp_window->layout()->addWidget(tabs);
        auto* pageOne = new QLineEdit;
        // The pages have no parent yet; addTab() hands them to the tab widget.
        auto* pageTwo = new QLineEdit;
        tabs->addTab(pageOne, "1");
        tabs->addTab(pageTwo, "2");
        auto* elsewhere = new QLineEdit(mp_window.get());
        mp_bar->RegisterWidget(pageOne, "one");
        mp_bar->RegisterWidget(pageTwo, "two");
        mp_window->show();
        QApplication::setActiveWindow(mp_window.get());
        // The second page is made current before the tab bar gets the focus, so a lookup that just
        // took the first page would show "From one" and fail.
        tabs->setCurrentIndex(1);
        FocusOn(elsewhere);

        FocusOn(tabs->tabBar());
        QCOMPARE(Shown(*mp_bar), WithFixedParts({"From two"}));
        tabs->setCurrentIndex(0);
        FocusOn(elsewhere);
        // A QTabWidget passes its focus on to its tab bar. The detour through the other edit is
        // needed because the tab bar had the focus already, and focusing it again would be no
        // change.
        FocusOn(tabs);
        QCOMPARE(Shown(*mp_bar), WithFixedParts({"From one"}));
    }

    void clicksFillKeysFromTheFirstSelectedRow()
    {
        // The last argument makes the action depend on a selected row; "Plain" is the counterpart
        // that works without one.
        mp_bar->AddSetAction("list", "needs", "Needs", "", true);
        mp_bar->AddSetAction("list", "plain", "Plain", "", false);
        const View view = NewView(mp_window.get());
        auto* tree = new QTreeWidget(view.mp_widget);
        tree->setColumnCount(2);
        // With multiple selection, setSelected() adds a row and keeps the earlier ones, which
        // gives the later step two selected rows.
        tree->setSelectionMode(QAbstractItemView::MultiSelection);
        for (const char* name : {"ann", "bob", "cid"})
            new QTreeWidgetItem(tree, {name, QString(name) + ".mp3"});
        mp_bar->RegisterWidget(view.mp_widget, "list");
        // A fixed key carries its value itself, while a column key names the column to read at the
        // time of the click.
        mp_bar->AddWidgetKey(view.mp_widget, "view", "files");
        mp_bar->AddWidgetColumnKey(view.mp_widget, "user", 0);
        mp_bar->AddWidgetColumnKey(view.mp_widget, "file", 1);
        mp_window->show();
        QApplication::setActiveWindow(mp_window.get());
        // The tree is not registered, its container is. Focus on a descendant has to count for the
        // registered ancestor.
        FocusOn(tree);
        QSignalSpy triggered(mp_bar, &ActionSetToolBar::ActionTriggered);

        // Nothing is selected yet, so this click must not emit the signal at all.
        ShownAction(*mp_bar, "Needs")->trigger();
        QCOMPARE(triggered.count(), 0);
        ShownAction(*mp_bar, "Plain")->trigger();
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(triggered.at(0).at(0).value<QWidget*>(), view.mp_widget);
        QCOMPARE(triggered.at(0).at(1).toString(), QString("plain"));
        QCOMPARE(mp_bar->GetKey("view"), QString("files"));
        // The click went through without a row: the fixed key is filled and the column key reads
        // as an empty string.
        QCOMPARE(mp_bar->GetKey("user"), QString());

        tree->topLevelItem(2)->setSelected(true);
        tree->topLevelItem(1)->setSelected(true);
        // The expected row comes from selectedItems() itself, so the test does not depend on
        // whether Qt lists bob or cid first.
        const QTreeWidgetItem* first = tree->selectedItems().first();
        ShownAction(*mp_bar, "Needs")->trigger();
        QCOMPARE(triggered.count(), 2);
        QCOMPARE(triggered.at(1).at(1).toString(), QString("needs"));
        QCOMPARE(mp_bar->GetKey("user"), first->text(0));
        QCOMPARE(mp_bar->GetKey("file"), first->text(1));

        // Without a selection the column keys keep the values of the last click.
        tree->clearSelection();
        ShownAction(*mp_bar, "Plain")->trigger();
        QCOMPARE(triggered.count(), 3);
        QCOMPARE(mp_bar->GetKey("user"), first->text(0));
    }

    void destroyingTheShownWidgetDropsItsSetAndRegistration()
    {
        mp_bar->AddSetAction("files", "open", "Open", "", false);
        const View view = NewView(mp_window.get());
        mp_bar->RegisterWidget(view.mp_widget, "files");
        mp_bar->AddWidgetKey(view.mp_widget, "k", "v");
        mp_bar->SetWidgetActionText(view.mp_widget, "open", "Mine");
        mp_window->show();
        QApplication::setActiveWindow(mp_window.get());
        FocusOn(view.mp_edit);
        QCOMPARE(Shown(*mp_bar), WithFixedParts({"Mine"}));

        // Deleted while it has the focus and its set is on the bar. The events processed next give
        // the bar the chance to rebuild before it is read.
        delete view.mp_widget;
        QCoreApplication::processEvents();
        QCOMPARE(Shown(*mp_bar), WithFixedParts({}));
        // The registration must take the widget's keys and texts with it, or they would stay in
        // the store under a pointer that no longer exists.
        QCOMPARE(d.GetType("toolbar_action_widget")->ItemCount(), size_t(0));
        QCOMPARE(d.GetType("action_key_value_pair")->ItemCount(), size_t(0));
        QCOMPARE(d.GetType("widget_action_text")->ItemCount(), size_t(0));
    }

    void unregisteredWidgetsRecordNothing()
    {
        mp_bar->AddSetAction("files", "open", "Open", "", false);
        // Never passed to RegisterWidget(). The four calls must neither register it on the way nor
        // leave records behind, which the counts of all five types check.
        QWidget loose;
        mp_bar->AddWidgetKey(&loose, "k", "v");
        mp_bar->AddWidgetColumnKey(&loose, "k", 1);
        mp_bar->SetWidgetActionText(&loose, "open", "x");
        mp_bar->SetWidgetActionHidden(&loose, "open", true);
        QCOMPARE(d.GetType("toolbar_action_widget")->ItemCount(), size_t(0));
        QCOMPARE(d.GetType("action_key_value_pair")->ItemCount(), size_t(0));
        QCOMPARE(d.GetType("action_key_column_pair")->ItemCount(), size_t(0));
        QCOMPARE(d.GetType("widget_action_text")->ItemCount(), size_t(0));
        QCOMPARE(d.GetType("widget_action_hidden")->ItemCount(), size_t(0));
    }

    void daysLeftText_data()
    {
        // Days are rounded to the nearest whole with halves going up: 43199 s is just under half
        // of 86400 and gives 0, 43200 gives 1. Zero and negative times give an empty text instead
        // of "0 Days Left".
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("one second") << qint64(1) << "0 Days Left";
        QTest::newRow("just below half a day") << qint64(43199) << "0 Days Left";
        QTest::newRow("half a day") << qint64(43200) << "1 Days Left";
        QTest::newRow("just below 1.5 days") << qint64(129599) << "1 Days Left";
        QTest::newRow("1.5 days") << qint64(129600) << "2 Days Left";
        // 24855 days are 2147472000 s, which leaves 11647 s, less than half a day. Adding half a
        // day for rounding would no longer fit 32 bits here.
        QTest::newRow("largest i32") << qint64(2147483647) << "24855 Days Left";
        QTest::newRow("none") << qint64(0) << "";
        QTest::newRow("negative") << qint64(-86400) << "";
    }

    void daysLeftText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(ActionSetToolBar::DaysLeftText(seconds), text);
    }

    void supporterButtonFollowsThePrivilegeSettings()
    {
        QPushButton* supporter = Button(*mp_bar, -1);
        QCOMPARE(supporter->text(), QString("Support Larkspur!"));
        Settings::Set("is_supporter", "yes");
        Settings::Set("privileges_time_left", "0");
        // The setting and the argument are kept equal throughout, as the text and tool tip may
        // draw on either.
        mp_bar->OnReceivedOwnPrivilegesStatus(0);
        QCOMPARE(supporter->toolTip(), QString("Thank you for supporting Larkspur!"));
        Settings::Set("privileges_time_left", "172800");
        mp_bar->OnReceivedOwnPrivilegesStatus(172800);
        QCOMPARE(supporter->text(), QString("2 Days Left"));

        // A new supporter button of a supporter with no time left shows no text.
        Settings::Set("privileges_time_left", "0");
        // The button found above belongs to the bar as it was before Clear(), so the new one is
        // looked up afresh.
        mp_bar->Clear();
        mp_bar->AddSupportLarkspurButton();
        QCOMPARE(Button(*mp_bar, -1)->text(), QString());
        QCOMPARE(Button(*mp_bar, -1)->toolTip(), QString("Thank you for supporting Larkspur!"));
    }

    void supporterPageCarriesTheUserName()
    {
        // Has to exist before the click, so that the opened address lands in its list.
        RecordingDesktopServices desktop;
        qputenv("LK_WEB_URL", "http://site.test/base");
        Settings::Set("username", "ann & bob=1");
        Button(*mp_bar, -1)->click();
        // Unset before the first comparison: a failing QCOMPARE returns from the function at once
        // and would leave the variable set for later tests.
        qunsetenv("LK_WEB_URL");
        QCOMPARE(desktop.m_opened.size(), 1);
        const QUrl url = desktop.m_opened.first();
        QCOMPARE(url.adjusted(QUrl::RemoveQuery).toString(), QString("http://site.test/base/qtlogin.php"));
        // An unescaped name would be cut at the "&", and the value would come back as "ann " only.
        QCOMPARE(QUrlQuery(url).queryItemValue("username", QUrl::FullyDecoded), QString("ann & bob=1"));
    }

    void awayState_data()
    {
        QTest::addColumn<bool>("away");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("showAwayIcon");
        QTest::addColumn<QString>("buttonText");
        // The away icon needs all three: away, logged in and the setting on. The online icon needs
        // just a login and appears even with the setting at "no". Offline, the button text still
        // changes but no icon is set.
        QTest::addColumn<QStringList>("icons");
        QTest::newRow("away, logged in, shown") << true << true << "yes" << "Away" << QStringList(":/icons/away_icon");
        QTest::newRow("away, logged in, not shown") << true << true << "no" << "Away" << QStringList();
        QTest::newRow("away, offline") << true << false << "yes" << "Away" << QStringList();
        QTest::newRow("available, logged in") << false << true << "no" << "Available"
                                              << QStringList(":/icons/online_icon");
        QTest::newRow("available, offline") << false << false << "yes" << "Available" << QStringList();
    }

    void awayState()
    {
        QFETCH(bool, away);
        QFETCH(bool, loggedIn);
        QFETCH(QString, showAwayIcon);
        QFETCH(QString, buttonText);
        QFETCH(QStringList, icons);
        // A fresh host for each row, so its icon list starts empty and also catches icons set
        // while the bar is rebuilt.
        FakeApplicationHost host;
        host.m_loggedIn = loggedIn;
        Settings::Set("show_away_status_in_application_icon", showAwayIcon);
        mp_bar->Clear();
        mp_bar->AddSupportLarkspurButton();
        mp_bar->OnAwaySet(away);
        QCOMPARE(Button(*mp_bar, 0)->text(), buttonText);
        QCOMPARE(host.m_icons, icons);
    }

    void statusButtonAsksForTheOtherState()
    {
        QSignalSpy requested(mp_bar, &ActionSetToolBar::AwayRequested);
        mp_bar->Clear();
        // No status is stored yet, which counts as available, so the click asks for away (true).
        Button(*mp_bar, 0)->click();
        // Only the setting changes and OnAwaySet() is not called: the click has to read the state
        // when it happens, not remember it.
        Settings::Set("availability_status", "away");
        Button(*mp_bar, 0)->click();
        QCOMPARE(requested.count(), 2);
        QCOMPARE(requested.at(0).at(0).toBool(), true);
        QCOMPARE(requested.at(1).at(0).toBool(), false);
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestActionSetToolBar)
#include "tst_actionsettoolbar.moc"
