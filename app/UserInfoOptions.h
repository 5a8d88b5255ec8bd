#pragma once

#include <QObject>

class QWidget;
class Ui_MainWindow;

// The User Info page: the picture and the description that other users see
// in the own user information ("user_picture_file", "user_description").
class UserInfoOptions : public QObject {
    Q_OBJECT

public:
    // ip_dialogParent is the parent of the file chooser and of the message
    // box that refuses a picture (the main window).
    UserInfoOptions(Ui_MainWindow& i_form, QWidget* ip_dialogParent);

    // Shows the stored picture path and description; stores nothing.
    void ShowUserInfo();
    void ConnectWidgets();

public slots:
    void OnSelectPictureClicked();
    void OnClearPictureClicked();
    void OnUserInfoTextChanged();

private:
    Ui_MainWindow& m_form;
    QWidget* mp_dialogParent;
};
