#include "UserInfoOptions.h"

#include "peers/UserPicture.h"
#include "store/Settings.h"
#include "ui_MainWindow.h"
#include "ui_services/Prompts.h"

#include <QDir>

UserInfoOptions::UserInfoOptions(Ui_MainWindow& i_form, QWidget* ip_dialogParent)
    : m_form(i_form), mp_dialogParent(ip_dialogParent)
{
}

void UserInfoOptions::ShowUserInfo()
{
    m_form.userPictureFilenameEdit->setText(Settings::Get("user_picture_file"));
    m_form.userDescriptionEdit->setPlainText(Settings::Get("user_description"));
}

void UserInfoOptions::ConnectWidgets()
{
    connect(m_form.selectPictureButton, &QPushButton::clicked, this, &UserInfoOptions::OnSelectPictureClicked);
    connect(m_form.clearPictureButton, &QPushButton::clicked, this, &UserInfoOptions::OnClearPictureClicked);
    connect(m_form.userDescriptionEdit, &QPlainTextEdit::textChanged, this, &UserInfoOptions::OnUserInfoTextChanged);
}

// Only a file that can be sent as it is becomes the picture: one that Qt
// reads as an image and that fits well inside a peer message. Anything else
// is refused with a message and the stored picture stays.
void UserInfoOptions::OnSelectPictureClicked()
{
    const QString path =
        QDir::fromNativeSeparators(Prompts::Obj().OpenFileName(mp_dialogParent, "Select Picture", QString(), QString()));
    if (path.isEmpty())
        return;
    if (UserPicture::Load(path).isEmpty()) {
        Prompts::Obj().Information(mp_dialogParent, "Select Picture",
                                   QString("This file cannot be used as your picture. Choose an image of at most "
                                           "%1 KB and %2 x %2 pixels.")
                                       .arg(UserPicture::kMaxFileSize / 1024)
                                       .arg(UserPicture::kMaxSide));
        return;
    }
    Settings::Set("user_picture_file", path);
    m_form.userPictureFilenameEdit->setText(path);
}

void UserInfoOptions::OnClearPictureClicked()
{
    Settings::Key("user_picture_file").Disconnect("global_value");
    m_form.userPictureFilenameEdit->clear();
}

void UserInfoOptions::OnUserInfoTextChanged()
{
    Settings::Set("user_description", m_form.userDescriptionEdit->toPlainText());
}
