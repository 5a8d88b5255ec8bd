/*
 * Requests one user's information through the peer messenger and shows the outcome. Init notes the
 * user, sends the request and marks it pending; replies and failures come as signals that name a
 * user, and as every open form hears them all, each handler first compares that name with m_user.
 * Either outcome ends the pending state and posts a tool bar event tied to this widget, which
 * showEvent takes away once the form is seen.
 */
#include "UserInfoForm.h"

#include "peers/PeerMessenger.h"
#include "peers/UserPicture.h"
#include "ui_UserInfoForm.h"
#include "ui_services/EventToolBar.h"

#include <QImage>
#include <QTextDocument>

namespace {

const char* const kInfoIcon = ":/icons/info_icon";
const char* const kImageName = "UserImage";

// Another user's text shown as text: markup is escaped, line ends break lines.
QString DescriptionHtml(const QString& i_description)
{
    // Escaping has to come first; the other way round the inserted line breaks would be escaped
    // too and appear as text.
    return i_description.toHtmlEscaped().replace("\n", "<br>");
}

} // namespace

UserInfoForm::UserInfoForm(QWidget* ip_parent) : QWidget(ip_parent), mp_ui(std::make_unique<Ui_UserInfoForm>())
{
    mp_ui->setupUi(this);
    if (peerMessenger)
        connect(peerMessenger, &PeerMessenger::UserInfoReceived, this, &UserInfoForm::OnUserInfoReceived);
}

UserInfoForm::~UserInfoForm() = default;

void UserInfoForm::Init(const QString& i_user)
{
    m_user = i_user;
    if (peerMessenger)
        peerMessenger->GetUserInfo(i_user);
    m_pending = true;
    mp_ui->userInfoText->setPlainText("Requesting...");
    if (peerMessenger)
        connect(peerMessenger, &PeerMessenger::ConnectionToUserFailed, this, &UserInfoForm::OnConnectionToUserFailed);
}

void UserInfoForm::OnUserInfoReceived(QString i_user, QString i_description, bool i_hasPicture, QByteArray i_picture,
                                      int i_uploadSlots, int i_queuedUploads, bool i_freeUploadSlots)
{
    if (i_user != m_user)
        return;
    m_pending = false;
    mp_ui->uploadSlotsEdit->setText(QString::number(i_uploadSlots));
    mp_ui->queuedUploadsEdit->setText(QString::number(i_queuedUploads));
    mp_ui->freeToUploadEdit->setText(i_freeUploadSlots ? "Yes" : "No");
    QString html;
    if (i_hasPicture && AddPicture(i_picture))
        html += QString("<img source=\"%1\" /><p>").arg(kImageName);
    // The fallback text stands only for a reply that has neither a description nor a picture.
    if (!i_description.isEmpty() || i_hasPicture)
        html += DescriptionHtml(i_description);
    else
        html += "No user info.";
    mp_ui->userInfoText->setHtml(html);
    mp_ui->userInfoText->moveCursor(QTextCursor::Start);
    if (eventToolBar)
        eventToolBar->AddEvent(m_user, kInfoIcon, this, "", "user_info", false);
}

bool UserInfoForm::AddPicture(const QByteArray& i_picture)
{
    // The picture is fitted into 800 by 400. Bytes that give no image leave the document
    // untouched, and the caller then leaves the picture out.
    const QImage image = UserPicture::DecodeFitted(i_picture, QSize(kShownWidth, kShownHeight));
    if (image.isNull())
        return false;
    mp_ui->userInfoText->document()->addResource(QTextDocument::ImageResource, QUrl(kImageName), image);
    return true;
}

void UserInfoForm::OnConnectionToUserFailed(QString i_user, QString i_connectionType)
{
    // Once a reply is shown, a later failed connection must not replace it, hence the pending
    // test. The reverse is allowed: a reply that arrives after the failure text still replaces it.
    if (!m_pending || i_user != m_user || i_connectionType != "P")
        return;
    m_pending = false;
    mp_ui->userInfoText->setPlainText("A connection could not be successfully formed to the user.");
    if (eventToolBar)
        eventToolBar->AddEvent(m_user, kInfoIcon, this, "", "", false);
}

void UserInfoForm::showEvent(QShowEvent* ip_event)
{
    if (eventToolBar)
        eventToolBar->RemoveEvents(this);
    QWidget::showEvent(ip_event);
}
