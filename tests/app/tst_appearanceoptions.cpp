/*
 * Tests the sound, user-information and appearance pages on a real form, with fakes for prompts,
 * application host and sound player. Before each test, init builds an empty store with schema and
 * defaults, and the form. A test may then write settings as a loaded profile would have them, and
 * calls Finish to show and apply them and to connect the widgets; after that it clicks or changes
 * the store and checks settings and QApplication. Palette, font and style belong to the whole
 * application, so they are captured once and put back after each test.
 */
#include "app/AppearanceOptions.h"
#include "app/SettingsSchema.h"
#include "app/SoundOptions.h"
#include "app/UserInfoOptions.h"
#include "server/Server.h"
#include "store/DataSaver.h"
#include "store/Settings.h"
#include "support/FakeApplicationHost.h"
#include "support/FakePrompts.h"
#include "support/RecordingSoundPlayer.h"
#include "ui_MainWindow.h"
#include "ui_services/EventToolBar.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Includes the disabled group, so that PaletteNames also notices a change there.
const QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
// The groups the colour settings apply to; the disabled one keeps the style's colours.
const QPalette::ColorGroup kEnabledGroups[] = {QPalette::Active, QPalette::Inactive};
// The order here is the order of the names in PaletteNames, so two such lists compare entry by
// entry.
const QPalette::ColorRole kPaletteRoles[] = {QPalette::Window, QPalette::Base,   QPalette::Button,
                                             QPalette::WindowText, QPalette::Text, QPalette::ButtonText};

// HasItem does not create a missing event type, so asking leaves the store as it was. A type whose
// sound was cleared gives the empty text.
QString SoundOf(const char* i_eventType)
{
    return d.GetType("event_sound")->HasItem(Value(i_eventType))["event_sound_file"].AsString();
}

// The colour text is stored unchecked, which lets a test plant a name that is no colour.
void SetColor(const char* i_key, const QString& i_color)
{
    d.GetType("color_setting")->GetItem(Value(i_key)) += d.GetType("color_setting_value")->GetItem(i_color);
}

QString ColorOf(const char* i_key)
{
    return d.GetType("color_setting")->HasItem(Value(i_key))["color_setting_value"].AsString();
}

// The six palette colours of every colour group, as names.
QStringList PaletteNames(const QPalette& i_palette)
{
    QStringList names;
    // Gives 18 names, three groups of six roles. name() has the form #rrggbb, so a difference in
    // alpha alone does not show.
    for (QPalette::ColorGroup group : kGroups)
        for (QPalette::ColorRole role : kPaletteRoles)
            names << i_palette.color(group, role).name();
    return names;
}

bool WriteFile(const QString& i_path, const QByteArray& i_bytes)
{
    QFile file(i_path);
    // A short write counts as a failure. The file is closed when the QFile goes out of scope, so
    // the content is complete once the caller goes on.
    return file.open(QIODevice::WriteOnly) && file.write(i_bytes) == i_bytes.size();
}

} // namespace

// The Notification Sounds and User Info pages and the appearance controls of
// the UI page, on the real form, with the start-up's settings schema.
class TestAppearanceOptions : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Captured once in initTestCase, before a page has touched the application, and set again by
    // cleanup.
    QPalette m_startPalette;
    QFont m_startFont;
    QString m_startStyle;
    std::unique_ptr<DataSaver> mp_saver;
    std::unique_ptr<FakePrompts> mp_prompts;
    std::unique_ptr<FakeApplicationHost> mp_host;
    std::unique_ptr<RecordingSoundPlayer> mp_player;
    std::unique_ptr<EventToolBar> mp_events;
    // Window and form are declared before the pages built on them, so that implicit destruction,
    // which runs backwards, takes the pages down first, as cleanup does.
    std::unique_ptr<QMainWindow> mp_window;
    std::unique_ptr<Ui_MainWindow> mp_form;
    std::unique_ptr<SoundOptions> mp_sounds;
    std::unique_ptr<UserInfoOptions> mp_userInfo;
    std::unique_ptr<AppearanceOptions> mp_appearance;
    // The widget that raised events are tied to. It belongs to the test object and so outlives the
    // tool bar of each test.
    QWidget m_eventWidget;

    QString Path(const QString& i_name) const { return m_dir.path() + "/" + i_name; }

    template <class T>
    T* Widget(const char* i_name) const
    {
        T* widget = mp_window->findChild<T*>(i_name);
        // A wrong name is a mistake in the test; stopping here names the widget, where a null
        // return would crash the caller without a hint.
        if (!widget)
            qFatal("no widget %s", i_name);
        return widget;
    }

    // The connected slots run before click() returns, so prompt answers must be queued beforehand
    // and results can be checked right after. On a disabled button click() does nothing.
    void Click(const char* i_button) const { Widget<QPushButton>(i_button)->click(); }

    // Raises an event of the type on the event tool bar; returns the sound
    // played, or the empty text.
    QString RaiseEvent(const QString& i_eventType)
    {
        // Forgets earlier sounds, so that a silent event is not credited with the previous one's
        // file.
        mp_player->m_played.clear();
        mp_events->AddEvent("event", ":/icons/info_icon", &m_eventWidget, QString(), i_eventType, true);
        return mp_player->m_played.isEmpty() ? QString() : mp_player->m_played.last();
    }

    // The start-up up to the load: schema, event sounds, colour and font
    // defaults; then the form and the three pages.
    void Start()
    {
        // The types are declared and related anew below, and relating the same two types twice
        // throws, so the store is reset first.
        d.Reset();
        mp_saver = std::make_unique<DataSaver>();
        Settings::DeclareTypes();
        // Registers the settings keys and their values with the saver; styleRoundTrip relies on
        // its style setting coming back from the snapshot.
        dataSaver->AddSavedType("global");
        dataSaver->AddSavedByConnectionType("global_value", "global");
        Server::CreateData();
        SettingsSchema::DeclareTypes();
        mp_events = std::make_unique<EventToolBar>();
        mp_window = std::make_unique<QMainWindow>();
        mp_form = std::make_unique<Ui_MainWindow>();
        mp_form->setupUi(mp_window.get());
        mp_sounds = std::make_unique<SoundOptions>(*mp_form, mp_window.get());
        mp_userInfo = std::make_unique<UserInfoOptions>(*mp_form, mp_window.get());
        mp_appearance = std::make_unique<AppearanceOptions>(*mp_form);
        // Has to come before a colour is applied and before DefaultPalette() is read below for the
        // colour defaults.
        mp_appearance->KeepDefaultPalette();
        mp_appearance->ConnectDefaultColorsButton();
        SettingsSchema::WriteColorDefaults(mp_appearance->DefaultPalette());
        // The application font at this moment becomes the default; fonts() expects it back from
        // the Default Font button.
        SettingsSchema::WriteSecondDefaults(QApplication::font());
    }

    // What the start-up does after the load.
    void Finish()
    {
        // Colours are applied by a direct call here, because the watcher that follows changes is
        // connected only further down.
        mp_appearance->ApplyStoredColors();
        mp_appearance->ApplyStoredFont();
        // On each page the stored values are shown before the widgets are connected, so that
        // filling the fields is not taken for the user's input.
        mp_sounds->ShowSoundFiles();
        mp_sounds->ConnectWidgets();
        mp_userInfo->ShowUserInfo();
        mp_userInfo->ConnectWidgets();
        mp_appearance->ConnectFontButtons();
        mp_appearance->WatchColorSettings();
        mp_appearance->ApplyStoredStyle();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_startPalette = QApplication::palette();
        m_startFont = QApplication::font();
        // Kept by name, since the style object itself is replaced when a test sets another style.
        m_startStyle = QApplication::style()->objectName();
    }

    void init()
    {
        // The fakes are made before Start, so that they are in place when the pages and the tool
        // bar are built.
        mp_prompts = std::make_unique<FakePrompts>();
        mp_host = std::make_unique<FakeApplicationHost>();
        mp_host->m_active = false;
        mp_player = std::make_unique<RecordingSoundPlayer>();
        Start();
    }

    void cleanup()
    {
        // Takes things down against the order of their making: the pages before the form and
        // window they were given, and all of these before the store is reset. The fakes go last,
        // so they are still there while the pages are destroyed.
        mp_appearance.reset();
        mp_userInfo.reset();
        mp_sounds.reset();
        mp_form.reset();
        mp_window.reset();
        mp_events.reset();
        mp_saver.reset();
        d.Reset();
        mp_player.reset();
        mp_host.reset();
        mp_prompts.reset();
        // The style goes first, so that whatever setting it does to palette and font is
        // overwritten by the next two calls.
        QApplication::setStyle(m_startStyle);
        QApplication::setPalette(m_startPalette);
        QApplication::setFont(m_startFont);
    }

    // Every row stores its own event type and shows the file; Clear takes it
    // away again.
    void soundRowStoresItsEventType_data()
    {
        QTest::addColumn<QString>("eventType");
        // The stem of the row's widget names: "defaultSound" leads to defaultSoundEdit,
        // defaultSoundSelectFileButton and defaultSoundClearButton.
        QTest::addColumn<QString>("row");
        // The pairs are spelled out because the names follow no common rule: wishlist goes with
        // wishlistResultsSound, browse with shareBrowseSound.
        const QList<QPair<QString, QString>> rows = {
            {"default", "defaultSound"},          {"private_chat", "privateChatSound"},
            {"room_chat", "roomChatSound"},       {"wishlist", "wishlistResultsSound"},
            {"browse", "shareBrowseSound"},       {"download", "downloadAlertSound"},
            {"user_online", "userOnlineAlertSound"}, {"user_info", "userInfoSound"},
        };
        for (const auto& row : rows)
            QTest::newRow(qPrintable(row.first)) << row.first << row.second;
    }

    void soundRowStoresItsEventType()
    {
        QFETCH(QString, eventType);
        QFETCH(QString, row);
        Finish();
        // Named, so that the bytes stay alive for the two SoundOf calls, which take a plain char
        // pointer.
        const QByteArray type = eventType.toUtf8();
        auto* edit = Widget<QLineEdit>(qPrintable(row + "Edit"));
        mp_prompts->m_fileAnswers = QStringList{"/sounds/" + eventType + ".wav"};
        Click(qPrintable(row + "SelectFileButton"));
        // The file chooser is the only prompt; no message follows an accepted file.
        QCOMPARE(mp_prompts->m_records.size(), 1);
        QCOMPARE(mp_prompts->m_records[0].m_kind, FakePrompts::Kind::OpenFile);
        QCOMPARE(mp_prompts->m_records[0].m_title, QString("Select Wave File"));
        QCOMPARE(mp_prompts->m_records[0].m_text, QString("Wave Files (*.wav)"));
        QCOMPARE(SoundOf(type), "/sounds/" + eventType + ".wav");
        QCOMPARE(edit->text(), "/sounds/" + eventType + ".wav");
        // One path in the whole store: the defaults bring no sound files, and the choice made no
        // second item.
        QCOMPARE(d.GetType("event_sound_file")->GetItems().size(), size_t(1));

        Click(qPrintable(row + "ClearButton"));
        QCOMPARE(SoundOf(type), QString());
        QVERIFY(edit->text().isEmpty());
    }

    // A type without its own sound plays the default one; without a default
    // as well it is silent. A cancelled chooser keeps the sound.
    void clearedSoundFallsBackToDefault()
    {
        Finish();
        // Two answers for three choosers: the third click finds none left and counts as cancelled.
        mp_prompts->m_fileAnswers = QStringList{"/sounds/default.wav", "/sounds/private.wav"};
        Click("defaultSoundSelectFileButton");
        Click("privateChatSoundSelectFileButton");
        QCOMPARE(RaiseEvent("private_chat"), QString("/sounds/private.wav"));
        Click("privateChatSoundSelectFileButton");
        QCOMPARE(RaiseEvent("private_chat"), QString("/sounds/private.wav"));
        QCOMPARE(Widget<QLineEdit>("privateChatSoundEdit")->text(), QString("/sounds/private.wav"));

        // Walks down the fallback: with its own sound gone the type plays the default file, and
        // once that is cleared too, nothing.
        Click("privateChatSoundClearButton");
        QCOMPARE(RaiseEvent("private_chat"), QString("/sounds/default.wav"));
        Click("defaultSoundClearButton");
        QCOMPARE(RaiseEvent("private_chat"), QString());
    }

    // One file chosen for two rows is one file item; clearing one row leaves
    // the other row's sound.
    void oneFileServesTwoRows()
    {
        Finish();
        mp_prompts->m_fileAnswers = QStringList{"/sounds/same.wav", "/sounds/same.wav"};
        Click("privateChatSoundSelectFileButton");
        Click("roomChatSoundSelectFileButton");
        const ItemSet files = d.GetType("event_sound_file")->GetItems();
        QCOMPARE(files.size(), size_t(1));
        // Both event types hang on the single file item, since a valued type keeps one item per
        // value.
        QCOMPARE(Item(files).GetItemCount("event_sound"), qint64(2));

        // Must cut only this row's connection; removing the shared file item would silence
        // room_chat as well.
        Click("privateChatSoundClearButton");
        QCOMPARE(SoundOf("private_chat"), QString());
        QCOMPARE(SoundOf("room_chat"), QString("/sounds/same.wav"));
        QCOMPARE(Widget<QLineEdit>("roomChatSoundEdit")->text(), QString("/sounds/same.wav"));
        QCOMPARE(RaiseEvent("room_chat"), QString("/sounds/same.wav"));
    }

    void storedSoundsAreShownAtStart()
    {
        // Written before Finish, in the place of a loaded profile.
        d.GetType("event_sound")->GetItem(Value("download")) += d.GetType("event_sound_file")->GetItem(QString("/s/d.wav"));
        Finish();
        QCOMPARE(Widget<QLineEdit>("downloadAlertSoundEdit")->text(), QString("/s/d.wav"));
        QVERIFY(Widget<QLineEdit>("defaultSoundEdit")->text().isEmpty());
        // Showing the empty default row must not create an event_sound item for it.
        QVERIFY(d.GetType("event_sound")->HasItem(Value("default")).IsNull());
    }

    // A refused picture keeps the stored one and says why; Clear leaves the
    // setting without a value.
    void selectAndClearPicture()
    {
        // One file that decodes as a picture and one that does not, to have both an accepted and a
        // refused choice.
        QVERIFY(QImage(20, 10, QImage::Format_RGB32).save(Path("me.png"), "PNG"));
        QVERIFY(WriteFile(Path("notes.txt"), "plain text"));
        Finish();
        auto* edit = Widget<QLineEdit>("userPictureFilenameEdit");
        // The third chooser finds no answer left, which makes it the cancelled one.
        mp_prompts->m_fileAnswers = QStringList{Path("me.png"), Path("notes.txt")};
        Click("selectPictureButton");
        QCOMPARE(mp_prompts->m_records.last().m_title, QString("Select Picture"));
        // No file filter is passed, unlike for sounds, so the user can pick a file that is no
        // picture and the page has to check it.
        QCOMPARE(mp_prompts->m_records.last().m_text, QString());
        QCOMPARE(Settings::Get("user_picture_file"), Path("me.png"));
        QCOMPARE(edit->text(), Path("me.png"));

        Click("selectPictureButton");
        // The three records are the first chooser, the second chooser and the message about the
        // refused file.
        QCOMPARE(mp_prompts->m_records.size(), 3);
        QCOMPARE(mp_prompts->m_records.last().m_kind, FakePrompts::Kind::Information);
        QCOMPARE(Settings::Get("user_picture_file"), Path("me.png"));
        QCOMPARE(edit->text(), Path("me.png"));

        Click("selectPictureButton"); // cancelled
        QCOMPARE(Settings::Get("user_picture_file"), Path("me.png"));

        Click("clearPictureButton");
        // Looks at the value item itself, because Settings::Get gives an empty text for a stored
        // empty value too.
        QVERIFY(Settings::Key("user_picture_file")["global_value"].IsNull());
        QVERIFY(edit->text().isEmpty());
    }

    // Every keystroke stores the whole text; the empty text is stored too.
    void descriptionStoredOnEveryChange()
    {
        Settings::Set("user_description", "first line\nsecond");
        Finish();
        auto* edit = Widget<QPlainTextEdit>("userDescriptionEdit");
        QCOMPARE(edit->toPlainText(), QString("first line\nsecond"));
        // Checked after Finish, to see that filling the edit has not altered the stored text or
        // its line break.
        QCOMPARE(Settings::Get("user_description"), QString("first line\nsecond"));

        edit->clear();
        QCOMPARE(Settings::Get("user_description"), QString());
        QVERIFY(Settings::Key("user_description")["global_value"].IsNotNull());
        // Sends the keys one at a time: the edit holds "h", then "hi", and the setting must have
        // followed to the last state.
        QTest::keyClicks(edit, "hi");
        QCOMPARE(Settings::Get("user_description"), QString("hi"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(Settings::Get("user_description"), QString("h"));
    }

    // The chosen font is stored and applied; a cancelled dialog stores the
    // starting font again; Default Font restores this run's start-up font.
    void fonts()
    {
        QFont stored("Serif", 19);
        // Fonts are stored as their toString() text, so the checks below compare these texts
        // rather than QFont objects.
        Settings::Set("application_font", stored.toString());
        Finish();
        QCOMPARE(QApplication::font().toString(), stored.toString());

        const QFont chosen("Monospace", 23);
        mp_prompts->m_fontAnswers = {chosen};
        Click("selectApplicationFontButton");
        QCOMPARE(mp_prompts->m_records.last().m_kind, FakePrompts::Kind::Font);
        // The record's text is the font the dialog opened with: the stored one here, the chosen
        // one at the next click.
        QCOMPARE(mp_prompts->m_records.last().m_text, stored.toString());
        QCOMPARE(Settings::Get("application_font"), chosen.toString());
        QCOMPARE(QApplication::font().toString(), chosen.toString());

        Click("selectApplicationFontButton"); // cancelled
        QCOMPARE(mp_prompts->m_records.last().m_text, chosen.toString());
        QCOMPARE(Settings::Get("application_font"), chosen.toString());

        Click("defaultFontButton");
        // Start took its default before the stored font was applied. That was m_startFont, which
        // cleanup sets again after each test.
        QCOMPARE(Settings::Get("application_font"), m_startFont.toString());
        QCOMPARE(QApplication::font().toString(), m_startFont.toString());
    }

    // The stored style, or the one in use, is selected and applied before
    // the box is connected; a name no style has changes nothing.
    void storedStyleAtStart_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expectedStyle");
        QTest::addColumn<int>("expectedIndex");
        const QStringList keys = QStyleFactory::keys();
        // The rows below need a style other than the one in use, so a platform with a single style
        // cannot run them.
        QVERIFY(keys.size() >= 2);
        const QString current = QApplication::style()->objectName();
        // The object name is in lower case and the keys may not be, hence the option. indexOf
        // wants the whole entry to match, so "windows" does not find "windowsvista"; escape()
        // keeps the name literal.
        const int currentIndex = keys.indexOf(QRegularExpression(QRegularExpression::escape(current),
                                                                 QRegularExpression::CaseInsensitiveOption));
        QVERIFY(currentIndex >= 0);
        const int other = currentIndex == 0 ? 1 : 0;
        QTest::newRow("none: the style in use") << "" << current.toLower() << currentIndex;
        // With "Fusion" as the other key, "FUSION" is stored, the box must select Fusion and the
        // applied style must be "fusion".
        QTest::newRow("other case") << keys[other].toUpper() << keys[other].toLower() << other;
        // The style in use stays, yet the box is expected on its first entry, whichever style that
        // is.
        QTest::newRow("unknown") << "NoSuchStyle" << current.toLower() << 0;
    }

    void storedStyleAtStart()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expectedStyle);
        QFETCH(int, expectedIndex);
        // The row with the empty text leaves the setting unwritten instead of storing an empty
        // value.
        if (!stored.isEmpty())
            Settings::Set("qt_style", stored);
        Finish();
        auto* box = Widget<QComboBox>("stylesBox");
        QCOMPARE(box->count(), QStyleFactory::keys().size());
        QCOMPARE(box->currentIndex(), expectedIndex);
        QCOMPARE(QApplication::style()->objectName(), expectedStyle);
        // Applying the style must not write the setting back: an upper-case name stays upper case,
        // and an unset one stays unset.
        QCOMPARE(Settings::Get("qt_style"), stored);
    }

    // Choosing a style applies it and stores it; the next start selects and
    // applies it again.
    void styleRoundTrip()
    {
        Finish();
        auto* box = Widget<QComboBox>("stylesBox");
        // An index other than the current one, because choosing the same entry again emits no
        // signal and would store nothing.
        const int other = box->currentIndex() == 0 ? 1 : 0;
        const QString name = box->itemText(other);
        box->setCurrentIndex(other);
        QCOMPARE(Settings::Get("qt_style"), name);
        QCOMPARE(QApplication::style()->objectName(), name.toLower());

        // Without this the chosen style would still be in use, and the last check would pass even
        // if the load brought nothing back.
        QApplication::setStyle(m_startStyle);
        cleanupForRestart();
        Finish();
        QCOMPARE(Widget<QComboBox>("stylesBox")->currentText(), name);
        QCOMPARE(QApplication::style()->objectName(), name.toLower());
    }

    // After the load the stored palette colours are applied on the palette
    // kept before any colour setting.
    void storedColorsAppliedAfterLoad()
    {
        SetColor("window_background", "#123456");
        SetColor("button_text", "not a colour");
        Finish();
        for (QPalette::ColorGroup group : kEnabledGroups) {
            QCOMPARE(QApplication::palette().color(group, QPalette::Window), QColor("#123456"));
            // A text that is no colour gives an invalid QColor, and the palette is expected to
            // carry it as such.
            QVERIFY(!QApplication::palette().color(group, QPalette::ButtonText).isValid());
            // This setting was not touched, so the default written by Start is what must have been
            // applied.
            QCOMPARE(QApplication::palette().color(group, QPalette::Base).name(), ColorOf("input_background"));
        }
        QVERIFY(DisabledGroupIsTheStyles());
    }

    // With the colours at their defaults, a disabled button's text and a
    // disabled field's text still differ from the enabled ones, and a
    // disabled button draws otherwise than an enabled one.
    void disabledControlsLookDisabled()
    {
        Finish();
        const QPalette palette = QApplication::palette();
        // Relies on the style having other text colours in its disabled group; applying the
        // settings to that group too would make them equal.
        for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText})
            QVERIFY(palette.color(QPalette::Disabled, role) != palette.color(QPalette::Active, role));
        QPushButton enabled("Add User");
        QPushButton disabled("Add User");
        disabled.setEnabled(false);
        // Same text and same size, so that only the enabled state is left to make the two images
        // differ.
        for (QPushButton* button : {&enabled, &disabled})
            button->resize(button->sizeHint());
        QVERIFY(enabled.grab().toImage() != disabled.grab().toImage());
        QVERIFY(DisabledGroupIsTheStyles());
    }

    // A colour change re-applies the palette and recolours the transfers.
    void colorChangeUpdatesPalette()
    {
        Finish();
        // Made after Finish, so that applying the colours at start-up is not counted.
        QSignalSpy recolored(mp_appearance.get(), &AppearanceOptions::ColorsApplied);
        SetColor("window_background", "#102030");
        QCOMPARE(recolored.count(), 1);
        for (QPalette::ColorGroup group : kEnabledGroups)
            QCOMPARE(QApplication::palette().color(group, QPalette::Window), QColor("#102030"));
        SetColor("input_text", "#405060");
        QCOMPARE(recolored.count(), 2);
        for (QPalette::ColorGroup group : kEnabledGroups) {
            QCOMPARE(QApplication::palette().color(group, QPalette::Text), QColor("#405060"));
            // The window colour set earlier must outlast the change of another setting.
            QCOMPARE(QApplication::palette().color(group, QPalette::Window), QColor("#102030"));
        }
        QVERIFY(DisabledGroupIsTheStyles());
    }

    // A colour that is not a palette colour re-applies the six unchanged.
    void chatColorReappliesPaletteUnchanged()
    {
        Finish();
        const QStringList before = PaletteNames(QApplication::palette());
        QSignalSpy recolored(mp_appearance.get(), &AppearanceOptions::ColorsApplied);
        SetColor("chat_username", "#abcdef");
        // The signal comes for this setting too, although the palette ends up with the same
        // colours as before.
        QCOMPARE(recolored.count(), 1);
        QCOMPARE(PaletteNames(QApplication::palette()), before);
    }

    // Default Colors puts every colour setting back to its default and the
    // start-up palette back in place.
    void defaultColorsRestoreStartPalette()
    {
        Finish();
        // Taken after Finish, when the default colours have been applied; this is the state the
        // button has to bring back.
        const QStringList start = PaletteNames(QApplication::palette());
        const QString queued = ColorOf("transfer_queued");
        SetColor("window_background", "#102030");
        SetColor("button_background", "#405060");
        SetColor("transfer_queued", "#708090");
        QVERIFY(PaletteNames(QApplication::palette()) != start);

        QSignalSpy recolored(mp_appearance.get(), &AppearanceOptions::ColorsApplied);
        Click("defaultColorsButton");
        // Three settings were changed above and each one put back is announced once; those still
        // at their default cause no signal.
        QCOMPARE(recolored.count(), 3);
        QCOMPARE(PaletteNames(QApplication::palette()), start);
        QCOMPARE(ColorOf("window_background"), mp_appearance->DefaultPalette().color(QPalette::Window).name());
        // This colour is not part of the palette, so only the setting can show that it was put
        // back.
        QCOMPARE(ColorOf("transfer_queued"), queued);
        // The button acts at once, without asking for confirmation.
        QCOMPARE(mp_prompts->m_records.size(), 0);
    }

private:
    // The six roles of the disabled group as the palette kept at start has them.
    bool DisabledGroupIsTheStyles() const
    {
        for (QPalette::ColorRole role : kPaletteRoles) {
            // The palette kept by the page is the measure, as the colour settings are not meant to
            // reach the disabled group.
            if (QApplication::palette().color(QPalette::Disabled, role) !=
                mp_appearance->DefaultPalette().color(QPalette::Disabled, role))
                return false;
        }
        return true;
    }

    // Plays the end of one run and the start of the next inside a single test: the store is saved,
    // the pages, form and tool bar go, and Start builds new ones on a reset store. The fakes stay.
    // Finish is left to the caller.
    void cleanupForRestart()
    {
        const QString snapshot = Path("profile");
        // Has to come before Start, whose reset of the store would leave nothing to save.
        dataSaver->Save(snapshot);
        mp_appearance.reset();
        mp_userInfo.reset();
        mp_sounds.reset();
        mp_form.reset();
        mp_window.reset();
        mp_events.reset();
        Start();
        // Loading after Start puts the stored values over the defaults that Start has just
        // written.
        dataSaver->Load(snapshot);
    }
};

// Creates the QApplication before the test object, whose QWidget member needs one to exist.
QTEST_MAIN(TestAppearanceOptions)
#include "tst_appearanceoptions.moc"
