#pragma once

class QFont;
class QPalette;

// The item types and the built-in settings that the main window declares
// before the snapshot is loaded (the load then replaces each default by its
// saved value), and the chat-log type declared after the load.
namespace SettingsSchema {

// "user_note", "user_chat_widget", "color_setting" with its value, default
// and caption types, and "filter_word", with their relations and which of
// them are saved. Needs "user" to be declared and dataSaver to exist.
void DeclareTypes();
// "chat_log_form", related to "room" and "user"; never saved.
void DeclareChatLogType();

// The first group of defaults, written at every start.
void WriteFirstDefaults();
// The sixteen colour settings: value, caption and default link.
void WriteColorDefaults(const QPalette& i_palette);
// The application font (also kept, unsaved, as the font to restore) and the
// second group of defaults, written at every start.
void WriteSecondDefaults(const QFont& i_applicationFont);

} // namespace SettingsSchema
