#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <memory>

class Ui_UserInfoForm;

// The information of one other user, a tab of the user list's "User Info"
// page: the upload figures, the picture and the description. It asks once
// when made, shows every reply of its user, and a failure text when no
// connection to the user could be made while the request was pending.
class UserInfoForm : public QWidget {
    Q_OBJECT

public:
    explicit UserInfoForm(QWidget* ip_parent);
    ~UserInfoForm() override;

    // Sends the request for the user's information.
    void Init(const QString& i_user);
    const QString& User() const { return m_user; }

    // The picture is shown within this size.
    static constexpr int kShownWidth = 800;
    static constexpr int kShownHeight = 400;

public slots:
    void OnUserInfoReceived(QString i_user, QString i_description, bool i_hasPicture, QByteArray i_picture,
                            int i_uploadSlots, int i_queuedUploads, bool i_freeUploadSlots);
    void OnConnectionToUserFailed(QString i_user, QString i_connectionType);

protected:
    void showEvent(QShowEvent* ip_event) override;

private:
    // The picture as shown, registered with the text's document; false when
    // the bytes are no picture or larger than UserPicture::kMaxSide.
    bool AddPicture(const QByteArray& i_picture);

    std::unique_ptr<Ui_UserInfoForm> mp_ui;
    QString m_user;
    bool m_pending = false;
};
