/*
 * Sends events to a real event tool bar and checks the reactions: tab colour, balloon, sound,
 * button and application icon. A fake host supplies the active and initialized states and records
 * icons and balloons, and a recording player collects sounds, so nothing reaches the desktop. The
 * window holds two tab pages, one on display and one behind it, which stand for a visible and a
 * hidden target. The icon timer is not waited for; the tests call its timeout method themselves,
 * once per tick.
 */
#include "support/FakeApplicationHost.h"
#include "support/RecordingSoundPlayer.h"
#include "store/Data.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "ui_services/EventToolBar.h"
#include "ui_services/TabWidget.h"

#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace {

QStringList Buttons(const EventToolBar& i_bar)
{
    QStringList texts;
    for (QAction* action : i_bar.actions()) {
        // Actions without a text are not event buttons and are skipped. The texts are as stored,
        // so an ampersand in a title appears doubled.
        if (!action->text().isEmpty())
            texts << action->text();
    }
    return texts;
}

// A sound is a link from an event type to a file item. The type "default" serves events that have
// no link of their own.
void SetSound(const QString& i_eventType, const QString& i_file)
{
    d.GetType("event_sound")->GetItem(i_eventType) += d.GetType("event_sound_file")->GetItem(i_file);
}

} // namespace

// Events: tab marks, icon cycle, balloons, sounds and buttons.
class TestEventToolBar : public QObject {
    Q_OBJECT

    std::unique_ptr<DataSaver> mp_saver;
    std::unique_ptr<QWidget> mp_window;
    std::unique_ptr<FakeApplicationHost> mp_host;
    std::unique_ptr<RecordingSoundPlayer> mp_player;
    // This and the three pointers below belong to mp_window and dangle once it is reset.
    EventToolBar* mp_bar = nullptr;
    TabWidget* mp_tabs = nullptr;
    QLineEdit* mp_shown = nullptr;
    QLineEdit* mp_hidden = nullptr;

private slots:
    void init()
    {
        mp_window.reset();
        mp_saver.reset();
        d.Reset();
        Settings::DeclareTypes();
        mp_saver = std::make_unique<DataSaver>();
        mp_host = std::make_unique<FakeApplicationHost>();
        mp_player = std::make_unique<RecordingSoundPlayer>();
        mp_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(mp_window.get());
        mp_bar = new EventToolBar(mp_window.get());
        layout->addWidget(mp_bar);
        mp_tabs = new TabWidget(mp_window.get());
        layout->addWidget(mp_tabs);
        mp_shown = new QLineEdit;
        // Sits on the second tab, which is not current, so it stays hidden until the tab is
        // switched.
        mp_hidden = new QLineEdit;
        mp_tabs->addTab(mp_shown, "shown");
        mp_tabs->addTab(mp_hidden, "hidden");
        mp_window->show();
        QApplication::setActiveWindow(mp_window.get());
        // Settled here, before any event, because a later focus change would end an icon cycle.
        mp_shown->setFocus();
        QCoreApplication::processEvents();
        // Drops icons recorded during start-up, so a test sees just those it causes itself.
        mp_host->m_icons.clear();
    }

    void cleanup()
    {
        // The widgets go first, while the host, the player and the store they may still call are
        // alive.
        mp_window.reset();
        mp_player.reset();
        mp_host.reset();
        mp_saver.reset();
        d.Reset();
    }

    void events_data()
    {
        // The first two columns decide most of it: an event for a visible widget in the active
        // application does nothing. Otherwise a popup text gives a balloon and a type gives a
        // sound, a hidden widget adds the tab mark and the button, and an inactive application
        // starts the icon cycle.
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("ownSound");
        QTest::addColumn<bool>("defaultSound");
        QTest::addColumn<QString>("buttonsOn");
        QTest::addColumn<bool>("allowFurther");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("balloons");
        QTest::addColumn<QStringList>("sounds");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("cycling");

        const QStringList own("own.wav");
        const QStringList byDefault("default.wav");
        // clang-format off
        QTest::newRow("active, visible: nothing")
            << true << true << "hi" << "private_chat" << true << true << "yes" << false << 1 << 0 << QStringList() << 0 << false;
        QTest::newRow("active, hidden: balloon, sound, button")
            << true << false << "hi" << "private_chat" << true << true << "yes" << false << 1 << 1 << own << 1 << false;
        QTest::newRow("inactive, visible: cycle, balloon, sound, no button")
            << false << true << "hi" << "private_chat" << true << true << "yes" << false << 1 << 1 << own << 0 << true;
        QTest::newRow("inactive, hidden: all of it")
            << false << false << "hi" << "download" << true << false << "yes" << false << 1 << 1 << own << 1 << true;
        QTest::newRow("no own sound plays the default")
            << true << false << "hi" << "room_chat" << false << true << "yes" << false << 1 << 1 << byDefault << 1 << false;
        QTest::newRow("no sound at all")
            << true << false << "hi" << "room_chat" << false << false << "yes" << false << 1 << 1 << QStringList() << 1 << false;
        // The default sound is set in this row, yet an event without type and popup text plays
        // nothing. The button still appears.
        QTest::newRow("empty type and popup: silent")
            << true << false << "" << "" << true << true << "yes" << false << 1 << 0 << QStringList() << 1 << false;
        QTest::newRow("buttons off")
            << true << false << "hi" << "browse" << true << true << "no" << false << 1 << 1 << own << 0 << false;
        // Balloon and sound repeat with the second event, the button does not, since the widget
        // has one already and further ones are not allowed.
        QTest::newRow("twice, one button")
            << true << false << "hi" << "browse" << true << true << "yes" << false << 2 << 2 << (own + own) << 1 << false;
        QTest::newRow("twice, further buttons allowed")
            << true << false << "hi" << "user_online" << true << true << "yes" << true << 2 << 2 << (own + own) << 2 << false;
        // clang-format on
    }

    void events()
    {
        QFETCH(bool, active);
        QFETCH(bool, visible);
        QFETCH(QString, popup);
        QFETCH(QString, type);
        QFETCH(bool, ownSound);
        QFETCH(bool, defaultSound);
        QFETCH(QString, buttonsOn);
        QFETCH(bool, allowFurther);
        QFETCH(int, times);
        QFETCH(int, balloons);
        QFETCH(QStringList, sounds);
        QFETCH(int, buttons);
        QFETCH(bool, cycling);

        mp_host->m_active = active;
        // The row with an empty type has nothing to attach a sound to.
        if (ownSound && !type.isEmpty())
            SetSound(type, "own.wav");
        if (defaultSound)
            SetSound("default", "default.wav");
        Settings::Set("show_event_buttons", buttonsOn);
        QWidget* widget = visible ? mp_shown : mp_hidden;
        for (int time = 0; time < times; ++time)
            mp_bar->AddEvent("ann", ":/icons/chat_icon", widget, popup, type, allowFurther);

        QCOMPARE(mp_host->m_balloons.size(), balloons);
        QCOMPARE(mp_player->m_played, sounds);
        QCOMPARE(Buttons(*mp_bar).size(), buttons);
        // Asks about the bar relative to its window: it shows itself with the first button and
        // stays hidden without any.
        QCOMPARE(mp_bar->isVisibleTo(mp_window.get()), buttons > 0);
        // Tab 1 holds the hidden page. It turns blue whenever that page is the target, even with
        // buttons switched off, and keeps its colour when the target is the visible page.
        QCOMPARE(mp_tabs->tabBar()->tabTextColor(1) == QColor(Qt::blue), !visible);
        // One tick by hand. With a cycle pending it sets the icon of the event, otherwise it must
        // leave the icon alone.
        mp_bar->OnIconAlertTimeout();
        QCOMPARE(mp_host->m_icons, cycling ? QStringList(":/icons/chat_icon") : QStringList());
    }

    void pendingIconsCycleOnceEachInTextOrder()
    {
        mp_host->m_active = false;
        // Three events with two different icons: the repeated room icon must take one turn, not
        // two. Empty popup and type keep balloons and sounds out.
        mp_bar->AddEvent("a", ":/icons/room_icon", mp_shown, "", "", false);
        mp_bar->AddEvent("b", ":/icons/chat_icon", mp_shown, "", "", false);
        mp_bar->AddEvent("c", ":/icons/room_icon", mp_shown, "", "", false);
        for (int second = 0; second < 4; ++second)
            mp_bar->OnIconAlertTimeout();
        // Chat sorts before room although it came second. After the last icon the normal one
        // returns for a tick, then the round starts again: chat, room, reset, chat.
        QCOMPARE(mp_host->m_icons,
                 QStringList({":/icons/chat_icon", ":/icons/room_icon", "reset", ":/icons/chat_icon"}));

        // Any focus change ends the cycle.
        mp_tabs->tabBar()->setFocus();
        QCoreApplication::processEvents();
        mp_host->m_icons.clear();
        mp_bar->OnIconAlertTimeout();
        // The host is still inactive, so it is the focus change alone that emptied the list of
        // pending icons.
        QCOMPARE(mp_host->m_icons, QStringList());
    }

    void eventsBeforeStartUpHasFinishedAreDropped()
    {
        // All else is set up for a full reaction: inactive, hidden target, sound and buttons on.
        // An empty result can therefore only come from this switch.
        mp_host->m_initialized = false;
        mp_host->m_active = false;
        Settings::Set("show_event_buttons", "yes");
        SetSound("default", "default.wav");
        mp_bar->AddEvent("ann", ":/icons/chat_icon", mp_hidden, "hi", "private_chat", false);
        mp_bar->OnIconAlertTimeout();
        QCOMPARE(mp_host->m_balloons, QStringList());
        QCOMPARE(mp_player->m_played, QStringList());
        QCOMPARE(Buttons(*mp_bar), QStringList());
        QCOMPARE(mp_host->m_icons, QStringList());
        // An invalid colour means that none was ever set for the tab, so the mark was dropped too.
        QVERIFY(!mp_tabs->tabBar()->tabTextColor(1).isValid());
    }

    void clickingAButtonBringsTheWidgetForward()
    {
        Settings::Set("show_event_buttons", "yes");
        mp_bar->AddEvent("ann & bob", ":/icons/chat_icon", mp_hidden, "", "", false);
        // Qt takes a single "&" in an action text as the mark for a shortcut letter, so it has to
        // be doubled to show as itself.
        QCOMPARE(Buttons(*mp_bar), QStringList("ann && bob"));
        // The event button is the first action on the bar, as no other event has been added.
        mp_bar->actions().first()->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(Buttons(*mp_bar), QStringList());
        QVERIFY(!mp_bar->isVisibleTo(mp_window.get()));
        // One click does three things: it removes the button, switches to the tab of the widget
        // and gives the widget the focus.
        QCOMPARE(mp_tabs->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), mp_hidden);
        // Both the button's record and that of its widget must go, or the next event for this
        // widget would find an old entry.
        QCOMPARE(d.GetType("event_toolbar_action")->ItemCount(), size_t(0));
        QCOMPARE(d.GetType("event_toolbar_widget")->ItemCount(), size_t(0));
    }

    void buttonsGoWithTheirWidget()
    {
        Settings::Set("show_event_buttons", "yes");
        auto* doomed = new QLineEdit;
        mp_tabs->addTab(doomed, "doomed");
        // With further buttons allowed, one widget gets two, which shows below that its deletion
        // removes them all and not just the first.
        mp_bar->AddEvent("x", ":/icons/info_icon", doomed, "", "", true);
        mp_bar->AddEvent("y", ":/icons/info_icon", doomed, "", "", true);
        mp_bar->AddEvent("z", ":/icons/info_icon", mp_hidden, "", "", false);
        QCOMPARE(Buttons(*mp_bar), QStringList({"x", "y", "z"}));
        delete doomed;
        // No events are processed in between, so the buttons have to go during the deletion
        // itself.
        QCOMPARE(Buttons(*mp_bar), QStringList("z"));
        // The same removal for a widget that lives on. It takes the last button, and the bar hides
        // with it.
        mp_bar->RemoveEvents(mp_hidden);
        QCOMPARE(Buttons(*mp_bar), QStringList());
        QVERIFY(!mp_bar->isVisibleTo(mp_window.get()));
        QCOMPARE(d.GetType("event_toolbar_widget")->ItemCount(), size_t(0));
    }
};

QTEST_MAIN(TestEventToolBar)
#include "tst_eventtoolbar.moc"
