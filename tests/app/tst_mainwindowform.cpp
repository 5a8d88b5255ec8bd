/*
 * Checks the widgets that a newly built MainWindow gets from its form, read through Form() or
 * looked up by object name. Qt Test runs init and cleanup around each test function and data row,
 * so each check starts with a new window and a store emptied after the one before. Small helpers
 * turn tabs and combo boxes into string lists, so that one comparison covers count, texts and
 * order. The view globals, such as transfersForm and actionBar, are shared with the window: they
 * point into it while it lives and are null once it is gone.
 */
#include "app/MainWindow.h"
#include "store/Data.h"
#include "ui_MainWindow.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The main window as its form builds it, before any start-up: the tabs and
// their views, the Options pages, the fixed lists and limits, the tool bar.
class TestMainWindowForm : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Empty outside init and cleanup. A test may reset it early, since the reset in cleanup then
    // does nothing.
    std::unique_ptr<MainWindow> mp_window;

    // Dereferences the window unchecked, so it can be called only while mp_window is set.
    Ui_MainWindow& Form() { return mp_window->Form(); }

    static QStringList TabTexts(const QTabWidget* ip_tabs)
    {
        QStringList texts;
        for (int i = 0; i < ip_tabs->count(); ++i)
            texts << ip_tabs->tabText(i);
        return texts;
    }

    // Object names do not change with the translation, so they tell which page really sits behind
    // a label: the tab "Users", for example, holds the page tab_2.
    static QStringList PageNames(const QTabWidget* ip_tabs)
    {
        QStringList names;
        for (int i = 0; i < ip_tabs->count(); ++i)
            names << ip_tabs->widget(i)->objectName();
        return names;
    }

    // Reads the items by index, so a duplicate or a moved item shows up in the comparison.
    static QStringList Items(const QComboBox* ip_box)
    {
        QStringList items;
        for (int i = 0; i < ip_box->count(); ++i)
            items << ip_box->itemText(i);
        return items;
    }

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip all the test functions, so no window is built without
        // the temporary home.
        QVERIFY(m_home.isValid());
        // Must come before init builds the first window, so that code asking for the home
        // directory gets the temporary one.
        qputenv("HOME", m_home.path().toUtf8());
    }

    void init() { mp_window = std::make_unique<MainWindow>(); }
    // The tool bar declares its types in the store, so each window gets a fresh one.
    void cleanup()
    {
        // The window goes before the store is emptied, so its destructor still runs with the store
        // as the window left it.
        mp_window.reset();
        d.Reset();
    }

    void windowIsBuiltWithItsTitleAndSize()
    {
        QCOMPARE(mp_window->objectName(), QString("MainWindow"));
        QCOMPARE(mp_window->windowTitle(), QString("LarkspurQt"));
        // The size is read before the window is shown, so no window manager can have changed it.
        QCOMPARE(mp_window->size(), QSize(1000, 600));
        QVERIFY(mp_window->isDockNestingEnabled());
        QVERIFY(mp_window->styleSheet().contains(":/icons/tree_branch_open_icon"));
        QVERIFY(!mp_window->windowIcon().isNull());
    }

    void mainTabsHoldTheViewsInOrderWithRoomsCurrent()
    {
        const TabWidget* tabs = Form().tabControl;
        QCOMPARE(TabTexts(tabs), QStringList({"Transfers", "Rooms", "Chat", "Search", "Users", "Browse", "Options"}));
        QCOMPARE(PageNames(tabs), QStringList({"transfersTab", "roomsTab", "chatTab", "searchTab", "tab_2", "sharesTab",
                                               "optionsTab"}));
        // Index 1 is "Rooms" in the list above, not the first tab.
        QCOMPARE(tabs->currentIndex(), 1);

        // Each view sits in its page and is the one its global names.
        QCOMPARE(Form().transfersForm->parentWidget(), Form().transfersTab);
        QCOMPARE(transfersForm, Form().transfersForm);
        QCOMPARE(Form().roomsForm->parentWidget(), Form().roomsTab);
        QCOMPARE(chatsForm, Form().chatsForm);
        QCOMPARE(searchForm, Form().searchForm);
        QCOMPARE(userListForm, Form().userListForm);
        QCOMPARE(Form().userListForm->parentWidget(), Form().tab_2);
        QCOMPARE(sharesForm, Form().sharesForm);
        QCOMPARE(Form().sharesForm->parentWidget(), Form().sharesTab);
    }

    void viewGlobalsAreClearedWithTheWindow()
    {
        // Destroys the window ahead of cleanup, because the globals have to be looked at after its
        // destructor has run.
        mp_window.reset();
        QVERIFY(!transfersForm && !chatsForm && !searchForm && !userListForm && !sharesForm && !actionBar);
    }

    void optionsPagesInOrderWithLoginCurrent()
    {
        const TabWidget* options = Form().optionsTabControl;
        QCOMPARE(TabTexts(options),
                 QStringList({"Login", "File Sharing", "UI", "General", "User Info", "Notification Sounds", "Extras"}));
        // Compared apart from the texts, so that a page swapped behind an unchanged label is
        // noticed.
        QCOMPARE(PageNames(options), QStringList({"loginOptionsTab", "fileSharingOptionsTab", "tab", "tab_3", "tab_4",
                                                  "tab_5", "extrasTab"}));
        QCOMPARE(options->currentIndex(), 0);
        QCOMPARE(options->tabShape(), QTabWidget::Rounded);
    }

    void fixedListsKeepTheirOrderWhenTextsAreSetAgain_data()
    {
        // The rows carry object names instead of pointers, because the window that a row is tested
        // on is not the one that exists while the table is filled.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("first open tab") << "firstOpenTabBox" << QStringList({"Transfers", "Rooms", "Search", "Users"});
        QTest::newRow("chat timestamps") << "chatTimestampsBox"
                                         << QStringList({"Activity based", "Per message (short)", "Per message (long)",
                                                         "No timestamps"});
    }

    void fixedListsKeepTheirOrderWhenTextsAreSetAgain()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, items);
        const auto* combo = mp_window->findChild<QComboBox*>(box);
        QVERIFY(combo);
        QCOMPARE(Items(combo), items);
        // Sets the texts again on the same items, as a change of language does. The second
        // comparison would catch an item added twice or a text given to another index.
        Form().retranslateUi(mp_window.get());
        QCOMPARE(Items(combo), items);
    }

    void listsFilledByTheWindowStartEmpty()
    {
        QCOMPARE(Form().serverPortBox->count(), 0);
        QVERIFY(Form().serverPortBox->isEditable());
        QCOMPARE(Form().stylesBox->count(), 0);
        QCOMPARE(Form().codePageBox->count(), 0);
    }

    void limitBoxesRefuseValuesOutsideTheirRange_data()
    {
        QTest::addColumn<QString>("box");
        // The minimum is 0 for each box, so only the maximum varies by row.
        QTest::addColumn<int>("maximum");
        QTest::newRow("queued uploads per user") << "maxUploadsPerUserSpinBox" << 99999;
        QTest::newRow("queued megabytes per user") << "maxMBPerUserSpinBox" << 99999;
        QTest::newRow("results per search") << "maxResultsPerSearchSpinBox" << 1000000;
    }

    void limitBoxesRefuseValuesOutsideTheirRange()
    {
        QFETCH(QString, box);
        QFETCH(int, maximum);
        auto* spin = mp_window->findChild<QSpinBox*>(box);
        QVERIFY(spin);
        QCOMPARE(spin->value(), 0);
        // A spin box pulls a value outside its range to the nearest limit instead of ignoring it:
        // with a maximum of 99999, setting 100000 gives 99999, and setting -1 below gives 0.
        spin->setValue(maximum + 1);
        QCOMPARE(spin->value(), maximum);
        spin->setValue(-1);
        QCOMPARE(spin->value(), 0);
    }

    void sharingPageStartsWithSaveDisabledAndItsHeaders()
    {
        QVERIFY(!Form().saveEmptyShareWarningMessageButton->isEnabled());
        const QTreeWidget* folders = Form().sharedFoldersList;
        QCOMPARE(folders->columnCount(), 2);
        QCOMPARE(folders->headerItem()->text(0), QString("Shared folder"));
        QCOMPARE(folders->headerItem()->text(1), QString("Accessible to"));
        QCOMPARE(folders->columnWidth(0), 400);
    }

    // At the page's upper left whatever the window's size, at least 281
    // pixels wide, and wide enough for its whole text in the current font.
    void importButtonKeepsItsPlaceWhenTheWindowGrows()
    {
        // Larger than the 1000 by 600 the form starts with, so a button that stretched or moved
        // with the window would be found elsewhere.
        mp_window->resize(1400, 900);
        mp_window->show();
        // Both the outer and the inner tab must be current, since a page that is not visible need
        // not have been laid out yet.
        Form().tabControl->setCurrentWidget(Form().optionsTab);
        Form().optionsTabControl->setCurrentWidget(Form().extrasTab);
        QPushButton* button = Form().importUserListButton;
        // Layout happens while events are processed, so the position is polled instead of read
        // once.
        QTRY_COMPARE(button->pos(), QPoint(10, 30));
        QVERIFY(button->width() >= 281);
        QVERIFY(button->height() >= 23);
        QVERIFY(button->width() >= button->sizeHint().width());
        QVERIFY(button->width() > button->fontMetrics().horizontalAdvance(button->text()));
        // A larger font widens it again.
        QFont large = button->font();
        // A font sized in pixels reports a point size of -1, which cannot be doubled. One of 9
        // points becomes 18 here, and one of 12 pixels becomes 24 in the other branch.
        if (large.pointSize() > 0)
            large.setPointSize(large.pointSize() * 2);
        else
            large.setPixelSize(large.pixelSize() * 2);
        // Set on the page, not on the button, so the button gets it by inheritance and the layout
        // has to react.
        Form().extrasTab->setFont(large);
        QTRY_VERIFY(button->width() >= button->sizeHint().width());
        QVERIFY(button->width() > button->fontMetrics().horizontalAdvance(button->text()));
        QCOMPARE(button->pos(), QPoint(10, 30));
    }

    void toolBarIsTheFixedActionBarAtTheTop()
    {
        ActionSetToolBar* bar = Form().mainToolBar;
        QVERIFY(bar);
        // The global and the form's member must be the same object, as other code reaches the tool
        // bar through the global.
        QCOMPARE(actionBar, bar);
        QCOMPARE(bar->objectName(), QString("mainToolBar"));
        QCOMPARE(mp_window->toolBarArea(bar), Qt::TopToolBarArea);
        QVERIFY(!bar->isMovable());
        QCOMPARE(bar->iconSize(), QSize(16, 16));
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }
};

// Supplies the main function with a QApplication, which widgets need before they can be built.
QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
