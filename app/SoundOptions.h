#pragma once

#include <QObject>

class QLineEdit;
class QPushButton;
class QWidget;
class Ui_MainWindow;

// The Notification Sounds page: one sound file per event type. Choosing a
// file connects the type's "event_sound" item to the "event_sound_file" item
// of the path (one file item serves every type that chose it); clearing a row
// disconnects its type, which then plays the "default" sound.
class SoundOptions : public QObject {
    Q_OBJECT

public:
    // ip_dialogParent is the parent of the file chooser (the main window).
    SoundOptions(Ui_MainWindow& i_form, QWidget* ip_dialogParent);

    // Shows the stored file of every row (empty when the type has none).
    void ShowSoundFiles();
    // Connects the Select File and Clear buttons of every row.
    void ConnectWidgets();

public slots:
    void OnSelectDefaultSoundFile();
    void OnClearDefaultSoundFile();
    void OnSelectPrivateChatSoundFile();
    void OnClearPrivateChatSoundFile();
    void OnSelectRoomChatSoundFile();
    void OnClearRoomChatSoundFile();
    void OnSelectWishlistSoundFile();
    void OnClearWishlistSoundFile();
    void OnSelectShareBrowseSoundFile();
    void OnClearShareBrowseSoundFile();
    void OnSelectDownloadAlertSoundFile();
    void OnClearDownloadAlertSoundFile();
    void OnSelectUserOnlineAlertSoundFile();
    void OnClearUserOnlineAlertSoundFile();
    void OnSelectUserInfoSoundFile();
    void OnClearUserInfoSoundFile();

private:
    enum RowIndex { DefaultRow, PrivateChatRow, RoomChatRow, WishlistRow, ShareBrowseRow, DownloadAlertRow,
                    UserOnlineAlertRow, UserInfoRow, RowCount };
    struct Row {
        const char* m_eventType;
        QLineEdit* mp_edit;
        QPushButton* mp_selectButton;
        QPushButton* mp_clearButton;
        void (SoundOptions::*m_select)();
        void (SoundOptions::*m_clear)();
    };

    void SelectSoundFile(RowIndex i_row);
    void ClearSoundFile(RowIndex i_row);

    Row m_rows[RowCount];
    QWidget* mp_dialogParent;
};
