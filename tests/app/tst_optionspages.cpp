// The Options pages on the real form: what each control stores, what the
// pages show at start for stored values, and the ports, code page and tabs.
#include "app/MainWindow.h"
#include "app/OptionsPages.h"
#include "server/AwayManager.h"
#include "server/PortForwarder.h"
#include "store/Data.h"
#include "store/ExtendedAsciiTranslator.h"
#include "store/Settings.h"
#include "support/FakePrompts.h"
#include "support/RecordingDesktopServices.h"
#include "support/ScriptedRouterBackend.h"
#include "ui_services/DiagnosticsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCodec>
#include <QSemaphore>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>
#include <memory>

namespace {

// Records every value a setting takes, as the components that watch it see them.
class SettingWatcher : public DataHandler {
public:
    // Registers for one key; from then on OnChanged appends the value found under "global_value".
    // A value stored before the watcher exists is therefore not in the list, which is what lets a
    // test prepare a setting first and still expect an empty m_values.
    explicit SettingWatcher(const char* i_key) { Settings::Watch(this, i_key, &SettingWatcher::OnChanged); }
    void OnChanged(Item i_key) { m_values << i_key["global_value"].AsString(); }
    QStringList m_values;
};

// The main window's form with the Options pages, started in the order of the
// main window's start-up; the settings written before Start() play the part
// of the loaded ones.
struct Pages {
    MainWindow m_window;
    // As a member it is built before the constructor body runs, so it already exists when Start()
    // selects the stored code page, and TranslateExtendedAscii can be checked while a Pages is
    // alive.
    ExtendedAsciiTranslator m_translator;
    // Created in the constructor body with the window as its second argument. Pages has no
    // destructor of its own and does not delete it.
    OptionsPages* mp_pages;

    // Does the part of the start-up that comes before the settings are loaded. A test can write
    // settings between this and Start(): portLabels does so to show that a label connected here
    // already follows its setting.
    Pages()
    {
        mp_pages = new OptionsPages(m_window.Form(), &m_window);
        mp_pages->ConnectFirst();
        mp_pages->FillCodePageBox();
        mp_pages->FillServerPortBox();
    }

    // Must run once the test has written its settings, since the Fill, Select and Show steps put
    // the stored values into widgets. The window is shown last, after the controls are filled and
    // the buttons connected.
    void Start()
    {
        mp_pages->AddDiagnosticsTabWhenShown();
        mp_pages->SelectStoredCodePage();
        mp_pages->FillFromSettings();
        mp_pages->FillMinimizeToTray();
        mp_pages->ShowListeningPort();
        mp_pages->SelectFirstOpenTab();
        mp_pages->FillEmptyShareMessage();
        mp_pages->ConnectButtons();
        mp_pages->ShowServerPort();
        m_window.show();
    }

    template <class T>
    T* Widget(const QString& i_name)
    {
        // Matches on object name and on type, and accepts a subclass of T, so QWidget will do when
        // the exact class does not matter. A missing widget ends the whole run through qFatal,
        // which is why callers use the pointer without checking it.
        T* widget = m_window.findChild<T*>(i_name);
        if (!widget)
            qFatal("no widget %s", qPrintable(i_name));
        return widget;
    }

    QTabWidget* MainTabs() { return Widget<QTabWidget>("tabControl"); }
};

// Types text into a widget and commits it with Return.
void Enter(QWidget* ip_widget, const QString& i_text)
{
    // Selects the old text so that typing replaces it. Without this, typing "20" into a box
    // showing 200 would edit the old number instead of entering 20. The Return at the end is
    // needed because the tests look at the value after it is committed.
    QTest::keyClick(ip_widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ip_widget, i_text);
    QTest::keyClick(ip_widget, Qt::Key_Return);
}

// Notes that discovery ran on the port-mapping thread.
class DiscoveryBackend : public ScriptedRouterBackend {
public:
    // Keeps a reference, so the semaphore has to outlive the backend and whatever owns it.
    explicit DiscoveryBackend(QSemaphore& i_discovered) : m_discovered(i_discovered) {}
    QList<RouterDevice> Discover(int i_timeoutMs, int& o_error) override
    {
        // Adds one permit per discovery, before the scripted answer is worked out. The test thread
        // can then wait for a discovery with a timeout, and a permit left over would mean one more
        // discovery than expected.
        m_discovered.release();
        return ScriptedRouterBackend::Discover(i_timeoutMs, o_error);
    }
    QSemaphore& m_discovered;
};

} // namespace

// The tests share one pattern: write settings, build Pages, call Start(), act on a widget found by
// its object name, then read the setting back. Tests with a _data twin run once per row, and
// QFETCH finds the columns by name, not by position.
class TestOptionsPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set once, before any window is built. The address that checkPortsOpensBothTestPages
        // expects is this one followed by the page name, so the two have to change together.
        qputenv("LK_WEB_URL", "http://127.0.0.1:9/site/");
    }

    void init()
    {
        // Qt Test calls init() before every test function and again before every data row, so
        // settings stored by one row do not reach the next. The reset goes first because the
        // declarations after it have to land in the fresh store.
        d.Reset();
        Settings::DeclareTypes();
        AwayManager::Obj();
    }

    void checkBoxStoresYesAndNo_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");
        const QList<QPair<const char*, const char*>> boxes{
            {"uPnPCheckBox", "use_upnp"},
            {"NATPMPCheckBox", "use_natpmp"},
            {"maxUploadsPerUserCheckBox", "max_queued_uploads_per_user_enabled"},
            {"maxMBPerUserCheckBox", "max_queued_mb_per_user_enabled"},
            {"acceptUserListUploadsCheckBox", "accept_userlist_uploads"},
            {"emptyShareWarningCheckBox", "check_for_empty_shares"},
            {"dontDownloadSingleFilesIntoSubfolders", "dont_create_subfolders_for_single_downloads"},
            {"dontSplitDownloadsCheckBox", "dont_split_downloads"},
            {"maxResultsPerSearchCheckBox", "max_results_per_search_enabled"},
            {"showPrivateResultsCheckBox", "show_private_search_results"},
            {"showPrivatelySharedFilesInSharesCheckBox", "show_privately_shared_files_in_shares"},
            {"useDownloadFolderDialogCheckBox", "use_download_folder_dialog"},
            {"minimizeToTrayCheckBox", "minimize_to_tray"},
            {"useOldStyleSearchResultsCheckBox", "use_old_style_search_results"},
            {"autoExpandSharesCheckBox", "expand_new_shares"},
            {"showAwayStatusCheckBox", "show_away_status_in_application_icon"},
            {"openGroupsOnUserAddCheckBox", "open_groups_on_user_add"},
            {"showDiagnosticsCheckBox", "show_diagnostics"},
            {"showEventButtonsCheckBox", "show_event_buttons"},
            {"downloadFoldersOnDoubleClickCheckBox", "download_folders_on_double_click"},
            {"autoAwayOnIdleCheckBox", "auto_away_on_idle"},
            {"logRoomChatCheckBox", "log_room_chat"},
            {"logPrivateChatCheckBox", "log_private_chat"},
            {"userLevelLoggingCheckBox", "user_level_logging"},
        };
        for (const auto& box : boxes)
            QTest::newRow(box.first) << box.first << box.second;
    }

    // The box shows the stored "yes", filling stores nothing, and each click
    // stores the new state for the watchers of the key.
    void checkBoxStoresYesAndNo()
    {
        QFETCH(QString, box);
        QFETCH(QString, key);
        // Held in a variable because constData() points into it; the bytes have to stay alive for
        // every call below that takes the key as a char pointer.
        const QByteArray keyBytes = key.toUtf8();
        // Stored before the watcher is created, so this "yes" is not recorded. Anything in
        // m_values after Start() would then have been written by the start-up itself.
        Settings::Set(keyBytes.constData(), "yes");
        SettingWatcher watcher(keyBytes.constData());
        Pages pages;
        pages.Start();
        auto* checkBox = pages.Widget<QCheckBox>(box);
        QVERIFY(checkBox->isChecked());
        QVERIFY(watcher.m_values.isEmpty());

        checkBox->click();
        QCOMPARE(Settings::Get(keyBytes.constData()), QString("no"));
        checkBox->click();
        QCOMPARE(Settings::Get(keyBytes.constData()), QString("yes"));
        // Exactly two entries for two clicks: a click that stored its value twice, or skipped the
        // watchers, would show up here even though the stored value is right.
        QCOMPARE(watcher.m_values, QStringList({"no", "yes"}));
    }

    void checkingUPnPLooksForTheRouter()
    {
        // Declared before the forwarder so that it is destroyed after it, because the backend the
        // forwarder owns releases this semaphore from another thread.
        QSemaphore discovered;
        PortForwarder forwarder(std::make_unique<DiscoveryBackend>(discovered));
        Pages pages;
        pages.Start();
        auto* box = pages.Widget<QCheckBox>("uPnPCheckBox");
        box->click();
        // Waits up to five seconds for the discovery and takes its permit. Blocking the test
        // thread is fine, as the discovery runs on the port-mapping thread.
        QVERIFY(discovered.tryAcquire(1, 5000));
        box->click();
        QCOMPARE(Settings::Get("use_upnp"), QString("no"));
        // The permit of the first click is already used up, so getting another within 200 ms would
        // mean that unchecking the box had started a second discovery.
        QVERIFY(!discovered.tryAcquire(1, 200));
    }

    void trayCheckBoxShowsAndHidesTheTrayIcon()
    {
        Settings::Set("minimize_to_tray", "yes");
        Pages pages;
        // The spy has to be in place before Start(), because the first signal is sent during the
        // start-up. takeFirst() removes that signal, so the next one taken belongs to the click.
        QSignalSpy tray(pages.mp_pages, &OptionsPages::TrayIconShown);
        pages.Start();
        QCOMPARE(tray.count(), 1);
        QCOMPARE(tray.takeFirst().at(0).toBool(), true);
        pages.Widget<QCheckBox>("minimizeToTrayCheckBox")->click();
        QCOMPARE(tray.takeFirst().at(0).toBool(), false);
    }

    void limitTyped_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // The test stores 200 first, so ending at 10 shows that a number below the bound is raised
        // to the bound and does not fall back to the previous value.
        QTest::newRow("uploads below bound") << "maxUploadsPerUserSpinBox" << "max_queued_uploads_per_user" << "5" << "10";
        // The first digit, 2, is below the bound of 10 for a moment. It must not be raised while
        // typing goes on, or the 0 would be added to the wrong number.
        QTest::newRow("uploads typed in two digits") << "maxUploadsPerUserSpinBox" << "max_queued_uploads_per_user"
                                                     << "20" << "20";
        QTest::newRow("megabytes below bound") << "maxMBPerUserSpinBox" << "max_queued_mb_per_user" << "49" << "50";
        QTest::newRow("megabytes at bound") << "maxMBPerUserSpinBox" << "max_queued_mb_per_user" << "50" << "50";
        QTest::newRow("results below bound") << "maxResultsPerSearchSpinBox" << "max_results_per_search" << "999"
                                             << "1000";
        // The maximum is 1000000. After "100000" the last 1 would make 1000001, so that key is
        // refused and the six digits already there are what Return commits. The result is 100000,
        // not the maximum.
        QTest::newRow("results above maximum") << "maxResultsPerSearchSpinBox" << "max_results_per_search"
                                               << "1000001" << "100000";
    }

    // The box shows what is stored, and no other limit changes.
    void limitTyped()
    {
        QFETCH(QString, box);
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // All three limits are given distinct values within their bounds, so a box wired to
        // another limit's key changes a number that the last loop compares.
        const char* const keys[] = {"max_queued_uploads_per_user", "max_queued_mb_per_user", "max_results_per_search"};
        Settings::Set(keys[0], "200");
        Settings::Set(keys[1], "500");
        Settings::Set(keys[2], "5000");
        Pages pages;
        pages.Start();
        // Read after Start(), so the comparison at the end covers what typing changed and not what
        // the start-up may have written.
        QMap<QString, QString> before;
        for (const char* other : keys)
            before[other] = Settings::Get(other);

        auto* spinBox = pages.Widget<QSpinBox>(box);
        Enter(spinBox, typed);
        QCOMPARE(QString::number(spinBox->value()), stored);
        for (const char* other : keys)
            QCOMPARE(Settings::Get(other), QString(other) == key ? stored : before[other]);
    }

    void storedLimitRaisedAtStart_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("atStart");
        QTest::newRow("results 500") << "max_results_per_search" << "maxResultsPerSearchSpinBox" << "500" << 1000;
        // A stored number is brought to the nearest bound, so 2000000 becomes 1000000. This
        // differs from typing, where the digit that would pass the maximum is refused.
        QTest::newRow("results above maximum") << "max_results_per_search" << "maxResultsPerSearchSpinBox"
                                               << "2000000" << 1000000;
        QTest::newRow("uploads 0") << "max_queued_uploads_per_user" << "maxUploadsPerUserSpinBox" << "0" << 10;
        // Text that is not a number ends at the lower bound, here 50, just as a number that is too
        // small does.
        QTest::newRow("megabytes not a number") << "max_queued_mb_per_user" << "maxMBPerUserSpinBox" << "many" << 50;
        QTest::newRow("uploads kept") << "max_queued_uploads_per_user" << "maxUploadsPerUserSpinBox" << "200" << 200;
    }

    void storedLimitRaisedAtStart()
    {
        QFETCH(QString, key);
        QFETCH(QString, box);
        QFETCH(QString, stored);
        QFETCH(int, atStart);
        const QByteArray keyBytes = key.toUtf8();
        Settings::Set(keyBytes.constData(), stored);
        Pages pages;
        pages.Start();
        QCOMPARE(pages.Widget<QSpinBox>(box)->value(), atStart);
        // The corrected number is also written back, so the box and the store agree after the
        // start. With "500" stored for the results, both hold 1000.
        QCOMPARE(Settings::Get(keyBytes.constData()), QString::number(atStart));
    }

    // "80" and the hundred ports from 2242 in steps of 29, each stored when chosen.
    void serverPortBoxStoresEveryEntry()
    {
        Settings::Set("server_port", "80");
        Pages pages;
        pages.Start();
        auto* box = pages.Widget<QComboBox>("serverPortBox");
        // One entry for "80" plus a hundred for the range. Entry n from 1 up is 2242 + 29 * (n -
        // 1), so entry 2 is 2271 and entry 100 is 2242 + 2871 = 5113.
        QCOMPARE(box->count(), 101);
        QCOMPARE(box->itemText(0), QString("80"));
        QCOMPARE(box->itemText(1), QString("2242"));
        QCOMPARE(box->itemText(2), QString("2271"));
        QCOMPARE(box->itemText(100), QString("5113"));
        QStringList stored;
        // Starts at 1 because "80" is the entry already current; each Down key moves on by one.
        // The stored values are then compared with the port list without its first entry.
        for (int entry = 1; entry < box->count(); ++entry) {
            QTest::keyClick(box, Qt::Key_Down);
            stored << Settings::Get("server_port");
        }
        QCOMPARE(stored, OptionsPages::ServerPorts().mid(1));
    }

    // The edit shows the stored port while "80" stays the current entry;
    // choosing "80" then stores it, and a new port is added and stored.
    void serverPortBoxShowsTheStoredPort()
    {
        Settings::Set("server_port", "2271");
        Pages pages;
        pages.Start();
        auto* box = pages.Widget<QComboBox>("serverPortBox");
        QCOMPARE(box->currentText(), QString("2271"));
        QCOMPARE(box->currentIndex(), 0);

        // The index is already 0 here although the text reads 2271, so choosing "80" does not
        // change the index. Storing the port therefore cannot depend on an index change alone.
        Enter(box, "80");
        QCOMPARE(Settings::Get("server_port"), QString("80"));
        Enter(box, "2242");
        QCOMPARE(Settings::Get("server_port"), QString("2242"));
        Enter(box, "1234");
        QCOMPARE(Settings::Get("server_port"), QString("1234"));
        // 101 entries from the start plus the new 1234. Entering "80" and "2242" added nothing,
        // since both were in the list.
        QCOMPARE(box->count(), 102);
    }

    void serverPortOutOfRangeRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("zero") << "0";
        QTest::newRow("above 65535") << "70000";
    }

    void serverPortOutOfRangeRefused()
    {
        QFETCH(QString, typed);
        Settings::Set("server_port", "2242");
        Pages pages;
        pages.Start();
        auto* box = pages.Widget<QComboBox>("serverPortBox");
        QString text = typed;
        int position = 0;
        // Asks the validator directly as well as typing, so a refusal is checked at its source. A
        // value that is merely Intermediate passes this check too, since it is not Acceptable.
        QVERIFY(box->validator()->validate(text, position) != QValidator::Acceptable);
        Enter(box, typed);
        // The count shows that the refused text was not added as a new entry, and the next check
        // that the stored port was left alone.
        QCOMPARE(box->count(), 101);
        QCOMPARE(Settings::Get("server_port"), QString("2242"));
    }

    void firstOpenTab_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mainTab");
        QTest::addColumn<int>("boxIndex");
        QTest::newRow("transfers") << "transfers" << 0 << 0;
        QTest::newRow("rooms") << "rooms" << 1 << 1;
        // The box does not offer every main tab, so its indexes and the tab indexes drift apart:
        // "search" is entry 2 in the box but tab 3 in the window.
        QTest::newRow("search opens the Search tab") << "search" << 3 << 2;
        QTest::newRow("users") << "users" << 4 << 3;
        // A value the box does not offer opens tab 1 while the box stays on entry 0. The stored
        // text is kept as it was, which the test checks before it makes a choice.
        QTest::newRow("a tab that cannot be chosen") << "chat" << 1 << 0;
        QTest::newRow("case differs") << "Search" << 1 << 0;
    }

    // Only a choice in the box stores; the start shows and stores nothing new.
    void firstOpenTab()
    {
        QFETCH(QString, stored);
        QFETCH(int, mainTab);
        QFETCH(int, boxIndex);
        Settings::Set("first_open_tab", stored);
        Pages pages;
        pages.Start();
        QCOMPARE(pages.MainTabs()->currentIndex(), mainTab);
        auto* box = pages.Widget<QComboBox>("firstOpenTabBox");
        QCOMPARE(box->currentIndex(), boxIndex);
        QCOMPARE(Settings::Get("first_open_tab"), stored);
        // Picks an entry other than the current one, because setting the same index again sends no
        // change signal and nothing would be stored.
        box->setCurrentIndex(boxIndex == 3 ? 0 : 3);
        QCOMPARE(Settings::Get("first_open_tab"), QString(boxIndex == 3 ? "transfers" : "users"));
    }

    void chatTimestampsAtStart_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("after");
        QTest::newRow("activity based") << "activity_based" << 0 << "activity_based";
        QTest::newRow("short") << "per_message_short" << 1 << "per_message_short";
        QTest::newRow("long") << "per_message_long" << 2 << "per_message_long";
        QTest::newRow("none") << "no_timestamps" << 3 << "no_timestamps";
        // Unlike the first open tab, an unknown mode is replaced in the store: "sometimes" selects
        // entry 3 and is rewritten as "no_timestamps".
        QTest::newRow("names no mode") << "sometimes" << 3 << "no_timestamps";
        QTest::newRow("empty") << "" << 3 << "no_timestamps";
    }

    void chatTimestampsAtStart()
    {
        QFETCH(QString, stored);
        QFETCH(int, index);
        QFETCH(QString, after);
        Settings::Set("chat_timestamps", stored);
        Pages pages;
        pages.Start();
        auto* box = pages.Widget<QComboBox>("chatTimestampsBox");
        QCOMPARE(box->currentIndex(), index);
        QCOMPARE(Settings::Get("chat_timestamps"), after);
        // Entry 1 is chosen unless it is already current, in which case entry 2 is, so the index
        // really changes and the choice is stored.
        box->setCurrentIndex(index == 1 ? 2 : 1);
        QCOMPARE(Settings::Get("chat_timestamps"), QString(index == 1 ? "per_message_long" : "per_message_short"));
    }

    // The obfuscated port follows its setting from before the load; a new
    // listening port shows with the next port as the obfuscated one.
    void portLabels()
    {
        const QString sentence("Obfuscated port is %1, if you're manually forwarding\nyour ports be sure to open it as well.");
        Pages pages;
        auto* label = pages.Widget<QLabel>("obfuscatedPortLabel");
        QCOMPARE(label->text(), QString("Obfuscated port is..."));
        Settings::Set("listening_port", "50000");
        Settings::Set("obfuscated_listening_port", "50001");
        QCOMPARE(label->text(), sentence.arg(50001));
        pages.Start();
        auto* edit = pages.Widget<QLineEdit>("listeningPortEdit");
        QCOMPARE(edit->text(), QString("50000"));

        Settings::Set("new_listening_port", "61000");
        QCOMPARE(edit->text(), QString("61000"));
        // 61000 + 1: the label is worked out from the new port, while "listening_port" keeps 50000
        // as the next check shows.
        QCOMPARE(label->text(), sentence.arg(61001));
        QCOMPARE(Settings::Get("listening_port"), QString("50000"));
    }

    void checkPortsOpensBothTestPages_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("obfuscated");
        QTest::newRow("two ports") << "50000" << "50001";
        // Equal ports still open two pages; the comparison expects the same address twice, so the
        // second must not be dropped as a duplicate.
        QTest::newRow("the same port") << "4000" << "4000";
    }

    void checkPortsOpensBothTestPages()
    {
        QFETCH(QString, plain);
        QFETCH(QString, obfuscated);
        RecordingDesktopServices desktop;
        Settings::Set("listening_port", plain);
        Settings::Set("obfuscated_listening_port", obfuscated);
        Pages pages;
        pages.Start();
        pages.Widget<QPushButton>("checkPortsButton")->click();
        const QString page("http://127.0.0.1:9/site/porttest.php?port=%1");
        QCOMPARE(desktop.m_opened, QList<QUrl>({QUrl(page.arg(plain)), QUrl(page.arg(obfuscated))}));
    }

    void codePageBoxListsThePlatformCodecs()
    {
        Pages pages;
        pages.Start();
        auto* box = pages.Widget<QComboBox>("codePageBox");
        QCOMPARE(box->itemText(0), QString("[None]"));
        // The number of codecs depends on the platform and the Qt build, so it is asked for here;
        // the extra one is the "[None]" entry.
        QCOMPARE(box->count(), 1 + QTextCodec::availableCodecs().size());
        QCOMPARE(box->currentIndex(), 0);
    }

    // A stored code page is selected and applied at start; "[None]" goes
    // back to Latin-1 and stores the empty name.
    void codePageDecidesHowAByteDecodes()
    {
        Pages pages;
        Settings::Set("extended_ascii_codepage", "windows-1251");
        pages.Start();
        auto* box = pages.Widget<QComboBox>("codePageBox");
        QCOMPARE(box->currentText(), QString("windows-1251"));
        // One byte tells the code pages apart: 0xE0 is the Cyrillic small letter a (U+0430) in
        // windows-1251 but U+00E0 in Latin-1. In KOI8-R the same letter is 0xC1, which is why the
        // last check uses another byte.
        QCOMPARE(TranslateExtendedAscii("\xE0"), QString(QChar(0x0430)));

        box->setCurrentIndex(0);
        QCOMPARE(Settings::Get("extended_ascii_codepage"), QString());
        QCOMPARE(TranslateExtendedAscii("\xE0"), QString(QChar(0x00E0)));

        box->setCurrentIndex(box->findText("KOI8-R"));
        QCOMPARE(Settings::Get("extended_ascii_codepage"), QString("KOI8-R"));
        QCOMPARE(TranslateExtendedAscii("\xC1"), QString(QChar(0x0430)));
    }

    void unknownStoredCodePageShowsNone_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("no such codec") << "no-such-codepage";
        // Qt itself looks codecs up without regard to case, but the box has to match the listed
        // name exactly, so this spelling shows "[None]". The stored text stays as it was.
        QTest::newRow("case differs") << "WINDOWS-1251";
    }

    void unknownStoredCodePageShowsNone()
    {
        QFETCH(QString, stored);
        Settings::Set("extended_ascii_codepage", stored);
        Pages pages;
        pages.Start();
        QCOMPARE(pages.Widget<QComboBox>("codePageBox")->currentText(), QString("[None]"));
        QCOMPARE(Settings::Get("extended_ascii_codepage"), stored);
    }

    void emptyShareMessage()
    {
        Settings::Set("empty_share_message", "Please share something");
        Pages pages;
        pages.Start();
        auto* edit = pages.Widget<QLineEdit>("emptyShareWarningEdit");
        auto* save = pages.Widget<QPushButton>("saveEmptyShareWarningMessageButton");
        QCOMPARE(edit->text(), QString("Please share something"));
        QCOMPARE(edit->cursorPosition(), 0);
        QVERIFY(!save->isEnabled());

        edit->selectAll();
        // The blanks replace the selected message, and text made of blanks alone does not enable
        // the button. The next keys are added after them, giving "   Hi  ", which is stored with
        // its blanks untrimmed.
        QTest::keyClicks(edit, "   ");
        QVERIFY(!save->isEnabled());
        QTest::keyClicks(edit, "Hi  ");
        QVERIFY(save->isEnabled());
        save->click();
        QCOMPARE(Settings::Get("empty_share_message"), QString("   Hi  "));
        QCOMPARE(edit->cursorPosition(), 0);
        QVERIFY(!save->isEnabled());
    }

    // The tab comes and goes after Options with the check box.
    void diagnosticsTab()
    {
        Settings::Set("show_diagnostics", "yes");
        // The window deletes the view when it is destroyed.
        auto* diagnostics = new DiagnosticsForm();
        Pages pages;
        pages.Start();
        QTabWidget* tabs = pages.MainTabs();
        // Seven tabs without Diagnostics, eight with it, and it takes index 7, the last. Hiding it
        // takes the page out of the tab widget without deleting it, so the same pointer is found
        // at index 7 again after the second click.
        QCOMPARE(tabs->count(), 8);
        QCOMPARE(tabs->tabText(7), QString("Diagnostics"));
        QCOMPARE(tabs->widget(7), static_cast<QWidget*>(diagnostics));

        auto* box = pages.Widget<QCheckBox>("showDiagnosticsCheckBox");
        box->click();
        QCOMPARE(tabs->count(), 7);
        QCOMPARE(tabs->indexOf(diagnostics), -1);
        box->click();
        QCOMPARE(tabs->count(), 8);
        QCOMPARE(tabs->indexOf(diagnostics), 7);
    }

    void resetSizesNoticeEveryTime()
    {
        FakePrompts prompts;
        Pages pages;
        pages.Start();
        auto* button = pages.Widget<QPushButton>("clearSizeSettingsButton");
        button->click();
        // The setting already holds "yes" from the first click, so a second notice shows that it
        // follows the click and not a change of the value.
        button->click();
        QCOMPARE(Settings::Get("reset_size_settings"), QString("yes"));
        QCOMPARE(prompts.m_records.size(), 2);
        for (const FakePrompts::Record& record : prompts.m_records) {
            QCOMPARE(record.m_title, QString("Reset Size Settings"));
            QCOMPARE(record.m_text, QString("Size settings will be reset the next time you run the client."));
        }
    }

    void clearSearchHistory()
    {
        FakePrompts prompts;
        Pages pages;
        pages.Start();
        auto* button = pages.Widget<QPushButton>("clearSearchHistoryButton");
        // Clicked before the test has declared the record type or added any record, so the button
        // has to cope with having nothing to clear.
        button->click();
        d.NewType("search_record", Primary, false, true);
        for (const char* text : {"one", "two", "three"})
            d.GetType("search_record")->GetItem(Value(text));
        button->click();
        QCOMPARE(d.GetType("search_record")->ItemCount(), size_t(0));
        // Clearing the history neither asks nor informs the user, unlike resetting the sizes.
        QVERIFY(prompts.m_records.isEmpty());
    }

    void fileSharingPageFocusesTheFolderList()
    {
        Pages pages;
        pages.Start();
        // The Options page has to be in front and the window active before the inner tab is
        // switched, because hasFocus() is true only for a widget in the active window. Focus may
        // arrive with a later event, so the last check keeps trying.
        pages.MainTabs()->setCurrentWidget(pages.Widget<QWidget>("optionsTab"));
        pages.m_window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pages.m_window));
        pages.Widget<QTabWidget>("optionsTabControl")->setCurrentWidget(pages.Widget<QWidget>("fileSharingOptionsTab"));
        QTRY_VERIFY(pages.Widget<QWidget>("sharedFoldersList")->hasFocus());
    }
};

QTEST_MAIN(TestOptionsPages)
#include "tst_optionspages.moc"
