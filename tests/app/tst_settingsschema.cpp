/*
 * Runs the settings declarations, defaults, saving and loading against a real store in a temporary
 * profile folder. Start() builds a new store, writes the defaults and loads what the profile
 * holds; Restart() saves first and then does the same, so a test can compare a value before and
 * after a simulated exit. The tests share the global store d, the global dataSaver and one folder,
 * and init() empties that folder between them. A test therefore has to call Start() before it
 * touches a setting.
 */
#include "app/SettingsSchema.h"
#include "server/Server.h"
#include "store/DataSaver.h"
#include "store/Settings.h"

#include <QDir>
#include <QFont>
#include <QPalette>
#include <QTemporaryDir>
#include "support/SettingsStore.h"

#include <QtTest>
#include <memory>

namespace {

// A desktop palette whose six colours are all different.
QPalette ThemePalette(const QString& i_window)
{
    // Five colours are fixed and the window colour comes from the caller, so a restart with
    // another i_window changes the default of window_background alone. As no two colours match, a
    // setting that took its default from the wrong palette role would show a wrong value.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(i_window));
    palette.setColor(QPalette::WindowText, QColor("#010203"));
    palette.setColor(QPalette::Base, QColor("#fafbfc"));
    palette.setColor(QPalette::Text, QColor("#0a0b0c"));
    palette.setColor(QPalette::Button, QColor("#d0d1d2"));
    palette.setColor(QPalette::ButtonText, QColor("#202122"));
    return palette;
}

// Both Start() and the table of expected values take the font from here, so the expected text is
// toString() of the very font the defaults were written with.
QFont TestFont()
{
    return QFont("Sans Serif", 11);
}

// Follows one link of a colour: its current value, its default value or its caption, depending on
// i_linkType. The lookup uses HasItem(), which the tests below also use to show that an item is
// absent.
Item ColorLink(const char* i_key, TypeName i_linkType)
{
    return d.GetType("color_setting")->HasItem(i_key)[i_linkType];
}

} // namespace

// Qt Test runs the slots in the order of their declaration and calls init() before each data row
// as well, so the default rows start from an empty profile too.
class TestSettingsSchema : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Keeps the saver from StartSettingsStore() alive until the next Start() or the end of the
    // test case, while loads and saves are called through the global dataSaver.
    std::unique_ptr<DataSaver> m_saver;

    // A path prefix and not a complete file name: the snapshots get their own ending after "lk"
    // and land in the profile folder, where init() finds them.
    QString Prefix() const { return m_dir.path() + "/profile/lk"; }

    // The start-up as the main window runs it: declarations and defaults,
    // the load of the newest snapshot, then the chat-log type.
    void Start(const QPalette& i_palette = ThemePalette("#efefef"))
    {
        // Destroys the old saver before the new one is made. The assignment alone would do it the
        // other way round, with both alive for a moment.
        m_saver.reset();
        m_saver = StartSettingsStore();
        SettingsSchema::DeclareTypes();
        SettingsSchema::WriteFirstDefaults();
        SettingsSchema::WriteColorDefaults(i_palette);
        SettingsSchema::WriteSecondDefaults(TestFont());
        // Loading after the defaults lets a saved value win: minimize_to_tray is first written as
        // "yes" and becomes "no" if the snapshot says so. With an empty profile the defaults
        // simply stay.
        dataSaver->Load(Prefix());
        SettingsSchema::DeclareChatLogType();
    }

    // Whatever the snapshot does not hold is lost here, as Start() builds the store anew. A
    // different palette stands for a desktop theme changed between two runs.
    void Restart(const QPalette& i_palette = ThemePalette("#efefef"))
    {
        dataSaver->Save(Prefix());
        Start(i_palette);
    }

private slots:
    // If a check fails here, Qt Test skips the test functions, so none of them runs without the
    // profile folder that Prefix() points into.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(m_dir.path() + "/profile"));
    }

    void init()
    {
        // Snapshots left by an earlier test would otherwise be loaded by the next Start() and hide
        // the defaults. QDir::Files leaves hidden files out, which does not matter for names that
        // begin with "lk".
        for (const QString& name : QDir(m_dir.path() + "/profile").entryList(QDir::Files))
            QFile::remove(m_dir.path() + "/profile/" + name);
    }

    void cleanupTestCase()
    {
        // The saver goes first, while the store is still filled; clearing d here also keeps that
        // work out of the destruction of globals at program end.
        m_saver.reset();
        d.Reset();
    }

    // The kind column selects how the test reads a row: "global" for a saved setting, "vglobal"
    // for one that lives for the run, and "color" for a colour with its links. The caption is used
    // by colour rows alone.
    void firstStartHoldsEveryDefault_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("caption");
        const QString font = TestFont().toString();
        // The first six colours repeat ThemePalette() with its default window colour; the other
        // ten are fixed and do not depend on the palette. A new colour needs a row here and a
        // higher count in the test.
        const QList<QStringList> rows = {
            {"global", "expand_new_shares", "yes", ""},
            {"global", "chat_timestamps", "per_message_short", ""},
            {"global", "first_open_tab", "rooms", ""},
            {"global", "show_away_status_in_application_icon", "yes", ""},
            {"global", "minimize_to_tray", "yes", ""},
            {"global", "use_download_folder_dialog", "yes", ""},
            {"global", "application_font", font, ""},
            {"vglobal", "default_application_font", font, ""},
            {"global", "log_room_chat", "yes", ""},
            {"global", "log_private_chat", "yes", ""},
            {"global", "show_private_search_results", "yes", ""},
            {"global", "show_privately_shared_files_in_shares", "yes", ""},
            {"global", "max_results_per_search", "10000", ""},
            {"global", "max_results_per_search_enabled", "yes", ""},
            {"color", "window_background", "#efefef", "Window Background"},
            {"color", "window_text", "#010203", "Window Text"},
            {"color", "input_background", "#fafbfc", "Input Background"},
            {"color", "input_text", "#0a0b0c", "Input Text"},
            {"color", "button_background", "#d0d1d2", "Button Background"},
            {"color", "button_text", "#202122", "Button Text"},
            {"color", "transfer_queued", "#3366ff", "Transfers - Queued"},
            {"color", "transfer_complete", "#006400", "Transfers - Complete"},
            {"color", "transfer_in_progress", "#0000ff", "Transfers - In Progress"},
            {"color", "transfer_failed", "#ff0a47", "Transfers - Failed"},
            {"color", "transfer_paused", "#f08d29", "Transfers - Paused"},
            {"color", "transfer_other", "#000000", "Transfers - Other"},
            {"color", "chat_username", "#0033ff", "Chat - Usernames"},
            {"color", "chat_timestamp", "#0066ff", "Chat - Timestamps"},
            {"color", "chat_status", "#339933", "Chat - Statuses"},
            {"color", "chat_own_messages", "#00aaff", "Chat - Own Messages"},
        };
        for (const QStringList& row : rows)
            QTest::newRow(qPrintable(row[1])) << row[0] << row[1] << row[2] << row[3];
    }

    void firstStartHoldsEveryDefault()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, caption);
        Start();
        const std::string name = key.toStdString();
        if (kind == "global") {
            QCOMPARE(Settings::Get(name.c_str()), value);
        } else if (kind == "vglobal") {
            // A run-only setting is read through GetUnsaved(), and the next check makes sure that
            // the key has not also been created among the saved ones.
            QCOMPARE(Settings::GetUnsaved(name.c_str()), value);
            QVERIFY(d.GetType("global")->HasItem(name.c_str()).IsNull());
        } else {
            // On a first start the value and the default are equal. They may differ later, once
            // the user picks a colour or the theme changes.
            QCOMPARE(ColorLink(name.c_str(), "color_setting_value").AsString(), value);
            QCOMPARE(ColorLink(name.c_str(), "color_setting_default_value").AsString(), value);
            QCOMPARE(ColorLink(name.c_str(), "color_setting_text").AsString(), caption);
        }
        // Six theme colours, six for transfers and four for chat. The count catches a colour that
        // was added without a row in the table.
        QCOMPARE(int(d.GetType("color_setting")->ItemCount()), 16);
    }

    // Saved values replace the defaults; a colour keeps its saved value while
    // its default link follows the new desktop theme; a key saved without a
    // value gets the default back.
    void savedValuesReplaceDefaults()
    {
        Start();
        Settings::Set("minimize_to_tray", "no");
        // Cuts the link to the value but leaves the key, so the snapshot holds expand_new_shares
        // with nothing attached. After the restart it must read "yes" again.
        Settings::Key("expand_new_shares").Disconnect("global_value");
        Item("color_setting", "window_background") += Item("color_setting_value", "#abcdef");
        // The theme's window colour goes from #efefef to #111111 while the user's choice is
        // #abcdef: afterwards the value must be #abcdef and the default #111111. log_room_chat and
        // chat_status were not touched and serve as controls.
        Restart(ThemePalette("#111111"));

        QCOMPARE(Settings::Get("minimize_to_tray"), QString("no"));
        QCOMPARE(Settings::Get("expand_new_shares"), QString("yes"));
        QCOMPARE(Settings::Get("log_room_chat"), QString("yes"));
        QCOMPARE(ColorLink("window_background", "color_setting_value").AsString(), QString("#abcdef"));
        QCOMPARE(ColorLink("window_background", "color_setting_default_value").AsString(), QString("#111111"));
        QCOMPARE(ColorLink("window_background", "color_setting_text").AsString(), QString("Window Background"));
        QCOMPARE(ColorLink("chat_status", "color_setting_value").AsString(), QString("#339933"));
    }

    // A value is an item found by its text, so two settings that are both "yes" link to the same
    // item. Setting one must move its link to another item; changing the shared item's text would
    // turn the other setting to "no" as well. The restart shows that the snapshot keeps the links
    // apart too.
    void keysWithTheSameTextShareOneValue()
    {
        Start();
        Item expand = Settings::Key("expand_new_shares");
        Item tray = Settings::Key("minimize_to_tray");
        QVERIFY(expand["global_value"] == tray["global_value"]);
        Settings::Set("minimize_to_tray", "no");
        QCOMPARE(Settings::Get("expand_new_shares"), QString("yes"));
        QCOMPARE(Settings::Get("minimize_to_tray"), QString("no"));
        Restart();
        QCOMPARE(Settings::Get("expand_new_shares"), QString("yes"));
        QCOMPARE(Settings::Get("minimize_to_tray"), QString("no"));
    }

    // Only what the saved types name reaches the snapshot: a user with a
    // note does; a value no key uses, a chat widget, a chat-log window and
    // the run-only keys do not.
    void snapshotKeepsOnlyTheSavedItems()
    {
        Start();
        Item("user", "ann") += Item("user_note", "friend");
        Item("user", "bob") += Item("user_chat_widget", "1234");
        Item("chat_log_form", "5678") += Item("user", "carol");
        Item("filter_word", "spoiler");
        // The second Set() moves the key to the new text and leaves "orphan text" in the store
        // without a key. The check before the restart proves it is still there, so its later
        // absence is due to the snapshot.
        Settings::Set("download_note", "orphan text");
        Settings::Set("download_note", "kept text");
        Settings::SetUnsaved("session_only", "run only text");
        QVERIFY(d.GetType("global_value")->HasItem("orphan text").IsNotNull());
        Restart();

        QCOMPARE(Item("user", "ann")["user_note"].AsString(), QString("friend"));
        QVERIFY(d.GetType("filter_word")->HasItem("spoiler").IsNotNull());
        QCOMPARE(Settings::Get("download_note"), QString("kept text"));
        QVERIFY(d.GetType("global_value")->HasItem("orphan text").IsNull());
        QVERIFY(d.GetType("global_value")->HasItem("run only text").IsNull());
        QVERIFY(d.GetType("vglobal")->HasItem("session_only").IsNull());
        // bob had nothing but a chat widget and carol was linked from a chat-log window alone, so
        // neither has a reason to be saved; ann has her note.
        QVERIFY(d.GetType("user")->HasItem("bob").IsNull());
        QVERIFY(d.GetType("user")->HasItem("carol").IsNull());
        QCOMPARE(int(d.GetType("user_chat_widget")->ItemCount()), 0);
        QCOMPARE(int(d.GetType("chat_log_form")->ItemCount()), 0);
    }
};

QTEST_MAIN(TestSettingsSchema)
#include "tst_settingsschema.moc"
