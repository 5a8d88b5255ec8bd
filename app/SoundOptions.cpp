/*
 * Drives eight alike settings rows from one table. The constructor ties each event type's name in
 * the store to its line edit, its two buttons and its two slots; ConnectWidgets wires the buttons
 * from that table. A click then reaches a slot that passes its fixed row index to SelectSoundFile
 * or ClearSoundFile, which changes the store first and the line edit after it. ShowSoundFiles goes
 * the other way, from store to line edits, and only when called.
 */
#include "SoundOptions.h"

#include "store/Data.h"
#include "ui_MainWindow.h"
#include "ui_services/Prompts.h"

#include <QDir>

// The entries must stand in the order of RowIndex, since the slots find their row by position:
// "wishlist" is the fourth entry and WishlistRow is 3. The widget pointers are copied here, so the
// form must already have been set up.
SoundOptions::SoundOptions(Ui_MainWindow& i_form, QWidget* ip_dialogParent)
    : m_rows{
          {"default", i_form.defaultSoundEdit, i_form.defaultSoundSelectFileButton, i_form.defaultSoundClearButton,
           &SoundOptions::OnSelectDefaultSoundFile, &SoundOptions::OnClearDefaultSoundFile},
          {"private_chat", i_form.privateChatSoundEdit, i_form.privateChatSoundSelectFileButton,
           i_form.privateChatSoundClearButton, &SoundOptions::OnSelectPrivateChatSoundFile,
           &SoundOptions::OnClearPrivateChatSoundFile},
          {"room_chat", i_form.roomChatSoundEdit, i_form.roomChatSoundSelectFileButton,
           i_form.roomChatSoundClearButton, &SoundOptions::OnSelectRoomChatSoundFile,
           &SoundOptions::OnClearRoomChatSoundFile},
          {"wishlist", i_form.wishlistResultsSoundEdit, i_form.wishlistResultsSoundSelectFileButton,
           i_form.wishlistResultsSoundClearButton, &SoundOptions::OnSelectWishlistSoundFile,
           &SoundOptions::OnClearWishlistSoundFile},
          {"browse", i_form.shareBrowseSoundEdit, i_form.shareBrowseSoundSelectFileButton,
           i_form.shareBrowseSoundClearButton, &SoundOptions::OnSelectShareBrowseSoundFile,
           &SoundOptions::OnClearShareBrowseSoundFile},
          {"download", i_form.downloadAlertSoundEdit, i_form.downloadAlertSoundSelectFileButton,
           i_form.downloadAlertSoundClearButton, &SoundOptions::OnSelectDownloadAlertSoundFile,
           &SoundOptions::OnClearDownloadAlertSoundFile},
          {"user_online", i_form.userOnlineAlertSoundEdit, i_form.userOnlineAlertSoundSelectFileButton,
           i_form.userOnlineAlertSoundClearButton, &SoundOptions::OnSelectUserOnlineAlertSoundFile,
           &SoundOptions::OnClearUserOnlineAlertSoundFile},
          {"user_info", i_form.userInfoSoundEdit, i_form.userInfoSoundSelectFileButton,
           i_form.userInfoSoundClearButton, &SoundOptions::OnSelectUserInfoSoundFile,
           &SoundOptions::OnClearUserInfoSoundFile},
      },
      mp_dialogParent(ip_dialogParent)
{
}

void SoundOptions::ShowSoundFiles()
{
    Type* sounds = d.GetType("event_sound");
    // HasItem only looks the event type up, so showing the page adds nothing to the store.
    for (const Row& row : m_rows)
        row.mp_edit->setText(sounds->HasItem(Value(row.m_eventType))["event_sound_file"].AsString());
}

// Call this once: a second call would connect every button again, and one click would then open
// the file chooser twice.
void SoundOptions::ConnectWidgets()
{
    for (const Row& row : m_rows) {
        connect(row.mp_selectButton, &QPushButton::clicked, this, row.m_select);
        connect(row.mp_clearButton, &QPushButton::clicked, this, row.m_clear);
    }
}

// The file is neither opened nor checked here: one that cannot be played
// simply plays nothing.
void SoundOptions::SelectSoundFile(RowIndex i_row)
{
    // The path becomes the key of the file item, so it is stored with forward slashes. On Windows
    // "C:\a\b.wav" turns into "C:/a/b.wav"; on other platforms the text stays as it is.
    const QString path = QDir::fromNativeSeparators(
        Prompts::Obj().OpenFileName(mp_dialogParent, "Select Wave File", QString(), "Wave Files (*.wav)"));
    // With no path chosen, both the stored file and the text shown stay as they were.
    if (path.isEmpty())
        return;
    const Row& row = m_rows[i_row];
    d.GetType("event_sound")->GetItem(Value(row.m_eventType)) += d.GetType("event_sound_file")->GetItem(path);
    row.mp_edit->setText(path);
}

void SoundOptions::ClearSoundFile(RowIndex i_row)
{
    const Row& row = m_rows[i_row];
    // Disconnecting by type name spares looking up which file was set. The file's own item is not
    // removed here, as other event types may still be connected to it.
    d.GetType("event_sound")->GetItem(Value(row.m_eventType)).Disconnect("event_sound_file");
    row.mp_edit->clear();
}

// The clicked signal does not say which row it came from, so each row has its own pair of slots.
// For example, the Select button of the "browse" row runs OnSelectShareBrowseSoundFile, which
// passes index 4, and m_rows[4] leads back to "browse" and its line edit.
void SoundOptions::OnSelectDefaultSoundFile() { SelectSoundFile(DefaultRow); }
void SoundOptions::OnClearDefaultSoundFile() { ClearSoundFile(DefaultRow); }
void SoundOptions::OnSelectPrivateChatSoundFile() { SelectSoundFile(PrivateChatRow); }
void SoundOptions::OnClearPrivateChatSoundFile() { ClearSoundFile(PrivateChatRow); }
void SoundOptions::OnSelectRoomChatSoundFile() { SelectSoundFile(RoomChatRow); }
void SoundOptions::OnClearRoomChatSoundFile() { ClearSoundFile(RoomChatRow); }
void SoundOptions::OnSelectWishlistSoundFile() { SelectSoundFile(WishlistRow); }
void SoundOptions::OnClearWishlistSoundFile() { ClearSoundFile(WishlistRow); }
void SoundOptions::OnSelectShareBrowseSoundFile() { SelectSoundFile(ShareBrowseRow); }
void SoundOptions::OnClearShareBrowseSoundFile() { ClearSoundFile(ShareBrowseRow); }
void SoundOptions::OnSelectDownloadAlertSoundFile() { SelectSoundFile(DownloadAlertRow); }
void SoundOptions::OnClearDownloadAlertSoundFile() { ClearSoundFile(DownloadAlertRow); }
void SoundOptions::OnSelectUserOnlineAlertSoundFile() { SelectSoundFile(UserOnlineAlertRow); }
void SoundOptions::OnClearUserOnlineAlertSoundFile() { ClearSoundFile(UserOnlineAlertRow); }
// The last row has index 7, one below RowCount. A further row needs an enumerator before RowCount,
// a table entry at the same position and its own two slots.
void SoundOptions::OnSelectUserInfoSoundFile() { SelectSoundFile(UserInfoRow); }
void SoundOptions::OnClearUserInfoSoundFile() { ClearSoundFile(UserInfoRow); }
