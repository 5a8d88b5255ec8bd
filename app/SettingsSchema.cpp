/*
 * Declares types of the item graph and writes the settings and colours a new user starts with.
 * Everything goes into the shared graph d, and dataSaver is told which types to save. The types
 * come first, since Relate and the colour functions look them up by name. The default writers do
 * not check what a key already holds, so running them after the stored settings are loaded would
 * replace the user's choices.
 */
#include "SettingsSchema.h"

#include "PaletteColors.h"

#include "store/DataSaver.h"
#include "store/Settings.h"

#include <QColor>
#include <QFont>
#include <QPalette>

namespace {

Type* NewValuedType(TypeName i_name, Primacy i_primacy)
{
    return d.NewType(i_name, i_primacy, false, true);
}

// Relates i_first to i_second: i_secondPerFirst items of i_second per item of
// i_first, i_firstPerSecond items of i_first per item of i_second.
void Relate(TypeName i_first, TypeName i_second, OneOrMany i_secondPerFirst, OneOrMany i_firstPerSecond)
{
    // RelateToType gets the counts in the other order: Relate("color_setting",
    // "color_setting_value", One, Many) passes Many first, then One.
    d.GetType(i_first)->RelateToType(d.GetType(i_second), i_firstPerSecond, i_secondPerFirst, false);
}

void WriteDefaults(std::initializer_list<std::pair<const char*, const char*>> i_defaults)
{
    for (const auto& entry : i_defaults)
        Settings::Set(entry.first, entry.second);
}

struct FixedColor {
    const char* m_key;
    const char* m_caption;
    int m_red;
    int m_green;
    int m_blue;
};

const FixedColor kFixedColors[] = {
    {"transfer_queued", "Transfers - Queued", 0x33, 0x66, 0xff},
    {"transfer_complete", "Transfers - Complete", 0x00, 0x64, 0x00},
    {"transfer_in_progress", "Transfers - In Progress", 0x00, 0x00, 0xff},
    {"transfer_failed", "Transfers - Failed", 0xff, 0x0a, 0x47},
    {"transfer_paused", "Transfers - Paused", 0xf0, 0x8d, 0x29},
    {"transfer_other", "Transfers - Other", 0x00, 0x00, 0x00},
    {"chat_username", "Chat - Usernames", 0x00, 0x33, 0xff},
    {"chat_timestamp", "Chat - Timestamps", 0x00, 0x66, 0xff},
    {"chat_status", "Chat - Statuses", 0x33, 0x99, 0x33},
    {"chat_own_messages", "Chat - Own Messages", 0x00, 0xaa, 0xff},
};

void ConnectColor(const char* i_key, TypeName i_valueType, const QString& i_text)
{
    Item("color_setting", i_key) += Item(i_valueType, Value(i_text));
}

void WriteColorValues(const QPalette& i_palette)
{
    // The palette roles are read from the palette's current colour group and stored as "#rrggbb"
    // text, without alpha.
    for (const PaletteColors::Setting& color : PaletteColors::settings)
        ConnectColor(color.m_key, "color_setting_value",
                     i_palette.brush(i_palette.currentColorGroup(), color.m_role).color().name());
    for (const FixedColor& color : kFixedColors) {
        QColor rgb;
        rgb.setRgb(color.m_red, color.m_green, color.m_blue);
        // For "transfer_failed" the channels 0xff, 0x0a and 0x47 become "#ff0a47".
        ConnectColor(color.m_key, "color_setting_value", rgb.name());
    }
}

void WriteColorCaptions()
{
    for (const PaletteColors::Setting& color : PaletteColors::settings)
        ConnectColor(color.m_key, "color_setting_text", color.m_caption);
    for (const FixedColor& color : kFixedColors)
        ConnectColor(color.m_key, "color_setting_text", color.m_caption);
}

// Every colour setting's default link follows its current value.
void LinkColorDefaults()
{
    Type* defaults = d.GetType("color_setting_default_value");
    // The text is taken at the moment of the call, so a later change of the value leaves the
    // default link alone.
    for (const Item& setting : d.GetType("color_setting")->GetItems())
        setting += defaults->GetItem(setting["color_setting_value"].AsString());
}

} // namespace

namespace SettingsSchema {

void DeclareTypes()
{
    NewValuedType("user_note", Secondary);
    // A user has one note, but many users may share the same text. "user" must be declared before
    // this runs.
    Relate("user", "user_note", One, Many);
    dataSaver->AddSavedType("user_note");
    dataSaver->AddSavedByConnectionType("user", "user_note");

    NewValuedType("user_chat_widget", Primary);
    Relate("user", "user_chat_widget", One, One);

    NewValuedType("color_setting", Primary);
    NewValuedType("color_setting_value", Tertiary);
    NewValuedType("color_setting_default_value", Tertiary);
    NewValuedType("color_setting_text", Tertiary);
    // Many lets settings of equal colour share one value: "transfer_other" is "#000000", and so is
    // "window_text" under a palette with black text.
    Relate("color_setting", "color_setting_value", One, Many);
    Relate("color_setting", "color_setting_default_value", One, Many);
    Relate("color_setting", "color_setting_text", One, One);
    // Only the setting and its value are registered for saving; defaults and captions come from
    // WriteColorDefaults.
    dataSaver->AddSavedType("color_setting");
    dataSaver->AddSavedType("color_setting_value");

    NewValuedType("filter_word", Primary);
    dataSaver->AddSavedType("filter_word");
}

void DeclareChatLogType()
{
    NewValuedType("chat_log_form", Primary);
    // Both "room" and "user" must exist by now, as Relate looks them up.
    Relate("chat_log_form", "room", One, One);
    Relate("chat_log_form", "user", One, One);
}

void WriteFirstDefaults()
{
    // The mode texts must match those in OptionsChoices exactly: "rooms" is entry 1 there and
    // opens main tab 1.
    WriteDefaults({
        {"expand_new_shares", "yes"},
        {"chat_timestamps", "per_message_short"},
        {"first_open_tab", "rooms"},
        {"show_away_status_in_application_icon", "yes"},
        {"minimize_to_tray", "yes"},
        {"use_download_folder_dialog", "yes"},
    });
}

// A palette that has been through WithStoredColors would turn the user's colours into the
// defaults.
void WriteColorDefaults(const QPalette& i_palette)
{
    WriteColorValues(i_palette);
    WriteColorCaptions();
    // Comes last, because it reads the values written by the first call.
    LinkColorDefaults();
}

void WriteSecondDefaults(const QFont& i_applicationFont)
{
    const QString font = i_applicationFont.toString();
    Settings::Set("application_font", font);
    // A separate copy, so the starting font stays known after the user picks another
    // "application_font".
    Settings::SetUnsaved("default_application_font", font);
    WriteDefaults({
        {"log_room_chat", "yes"},
        {"log_private_chat", "yes"},
        {"show_private_search_results", "yes"},
        {"show_privately_shared_files_in_shares", "yes"},
        {"max_results_per_search", "10000"},
        {"max_results_per_search_enabled", "yes"},
    });
}

} // namespace SettingsSchema
