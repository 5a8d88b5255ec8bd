// User information both ways in the whole main window, with fake peers: the
// reply the client sends (description line ends and cut, picture or none,
// upload figures), a peer that asks without reading, and the information
// tabs: one request per open tab, the reply's figures, text and scaled
// picture, replies of other users, failures, and an invalid reply.
#include "UserListWire.h"

#include "app/MainWindow.h"
#include "peers/PeerMessenger.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "support/FakePeer.h"
#include "support/MainWindowHarness.h"
#include "support/PeerWire.h"
#include "ui_MainWindow.h"
#include "ui_services/EventToolBar.h"
#include "views/users/UserInfoForm.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>
#include <climits>
#include <memory>
#include <random>

namespace {

QByteArray Png(int i_width, int i_height, bool i_noise = false)
{
    QImage image(i_width, i_height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (i_noise) {
        std::mt19937 random(7);
        for (int y = 0; y < i_height; ++y)
            for (int x = 0; x < i_width; ++x)
                image.setPixel(x, y, random() & 0xFFFFFF);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray Reply(const QByteArray& i_description, const QByteArray& i_picture, quint32 i_slots, quint32 i_queued,
                 bool i_free)
{
    PeerWire body;
    body.U32(16).Bytes(i_description);
    if (i_picture.isEmpty())
        body.U8(0);
    else
        body.U8(1).Bytes(i_picture);
    return body.U32(i_slots).U32(i_queued).U8(i_free ? 1 : 0);
}

QTabWidget* InfoTabs()
{
    return userListForm->findChild<QTabWidget*>("userInfoTabs");
}

QTextBrowser* TextOf(UserInfoForm* ip_view)
{
    return ip_view->findChild<QTextBrowser*>("userInfoText");
}

QString EditText(UserInfoForm* ip_view, const char* i_name)
{
    return ip_view->findChild<QLineEdit*>(i_name)->text();
}

QSize ShownPictureSize(UserInfoForm* ip_view)
{
    return TextOf(ip_view)->document()->resource(QTextDocument::ImageResource, QUrl("UserImage")).value<QImage>().size();
}

} // namespace

class TestUserInfo : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    QTemporaryDir m_files;

    Ui_MainWindow& Form() { return m_harness.Window().Form(); }

    // A peer connected to the client as that user, once the client has
    // answered it, so that the client sends to that user on this connection.
    static std::unique_ptr<FakePeer> Peer(const QString& i_user)
    {
        auto peer = std::make_unique<FakePeer>();
        if (!peer->ConnectTo(peerMessenger->ListeningPort()))
            return nullptr;
        peer->SendFrame(PeerWire::Init(i_user, "P"));
        return Ask(*peer).startsWith(PeerWire().U32(16).Data()) ? std::move(peer) : nullptr;
    }

    // The reply to one request of the peer.
    static QByteArray Ask(FakePeer& io_peer)
    {
        io_peer.SendFrame(PeerWire().U32(15));
        QByteArray body;
        return io_peer.WaitForFrame(body, 30000) ? body : QByteArray("none");
    }

    QString WriteFile(const QString& i_name, const QByteArray& i_bytes)
    {
        QFile file(m_files.filePath(i_name));
        if (!file.open(QIODevice::WriteOnly) || file.write(i_bytes) != i_bytes.size())
            return QString();
        return file.fileName();
    }

    static void CloseTabs()
    {
        while (InfoTabs()->count() > 0)
            emit InfoTabs()->tabCloseRequested(0);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
        QVERIFY(m_harness.Start());
        QVERIFY(m_harness.LogIn());
        Settings::Set("show_event_buttons", "yes");
    }

    void init()
    {
        Settings::Set("upload_slots", "3");
        Settings::Key("user_description").Remove();
        Settings::Key("user_picture_file").Remove();
    }

    void cleanup() { CloseTabs(); }

    // The reply to any peer: "\n" sent as "\r\n", the picture file whole
    // when it can be taken, else none; the slots and the queue.
    void theReplySent_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray png = Png(40, 30);
        QTest::newRow("two lines") << "a\nb" << "" << Reply("a\r\nb", "", 3, 0, true);
        QTest::newRow("nothing set") << "" << "" << Reply("", "", 3, 0, true);
        QTest::newRow("picture") << "" << "picture.png" << Reply("", png, 3, 0, true);
        QTest::newRow("missing picture") << "x" << "missing.png" << Reply("x", "", 3, 0, true);
        QTest::newRow("not a picture") << "x" << "text.png" << Reply("x", "", 3, 0, true);
        // 0x20001 bytes: the last two-byte character would be split at 0x20000.
        const QString longText = "a" + QString(0x10000, QChar(0xE9));
        QTest::newRow("cut at a character") << longText << "" << Reply(longText.toUtf8().left(0x1FFFF), "", 3, 0, true);
    }
    void theReplySent()
    {
        QFETCH(QString, description);
        QFETCH(QString, picture);
        QFETCH(QByteArray, expected);
        WriteFile("picture.png", Png(40, 30));
        WriteFile("text.png", "not an image");
        if (!description.isEmpty())
            Settings::Set("user_description", description);
        if (!picture.isEmpty())
            Settings::Set("user_picture_file", m_files.filePath(picture));
        auto peer = Peer("nina");
        QVERIFY(peer);
        QCOMPARE(Ask(*peer), expected);
    }

    // A peer that keeps asking for a large reply and reads nothing is cut
    // off; others are still answered.
    void aPeerThatDoesNotReadIsClosed()
    {
        const QByteArray png = Png(580, 580, true);
        QVERIFY(png.size() > 900000 && png.size() < 0x100000);
        Settings::Set("user_picture_file", WriteFile("large.png", png));
        auto greedy = Peer("greedy");
        QVERIFY(greedy);
        greedy->Socket()->setReadBufferSize(4096);
        greedy->Socket()->blockSignals(true);
        for (int request = 0; request < 100; ++request)
            greedy->SendFrame(PeerWire().U32(15));
        greedy->Socket()->blockSignals(false);
        greedy->Socket()->setReadBufferSize(0);
        QVERIFY(greedy->WaitForDisconnect(60000));

        auto other = Peer("olga");
        QVERIFY(other);
        QCOMPARE(Ask(*other), Reply("", png, 3, 0, true));
    }

    // One request for two opens; the reply's figures and lines; markup shows
    // as text; the event; a second reply replaces the first.
    void aReplyIsShown()
    {
        auto peer = Peer("bob");
        QVERIFY(peer);
        UserInfoForm* view = userListForm->GetUserInfoForm("bob");
        QCOMPARE(userListForm->GetUserInfoForm("bob"), view);
        QCOMPARE(InfoTabs()->count(), 1);
        QCOMPARE(InfoTabs()->tabText(0), QString("bob"));
        QCOMPARE(TextOf(view)->toPlainText(), QString("Requesting..."));
        // The client's frames come in order: one request, then the reply to ours.
        QByteArray body;
        QVERIFY(peer->WaitForFrame(body));
        QCOMPARE(body, PeerWire().U32(15).Data());
        QCOMPARE(Ask(*peer).left(4), PeerWire().U32(16).Data());

        Form().tabControl->setCurrentWidget(Form().chatTab);
        peer->SendFrame(Reply("a\r\nb <b>x</b>", "", 2, 4, true));
        QTRY_COMPARE(EditText(view, "uploadSlotsEdit"), QString("2"));
        QCOMPARE(EditText(view, "queuedUploadsEdit"), QString("4"));
        QCOMPARE(EditText(view, "freeToUploadEdit"), QString("Yes"));
        QStringList lines = TextOf(view)->toPlainText().split('\n');
        for (QString& line : lines)
            line = line.trimmed();
        QCOMPARE(lines, QStringList({"a", "b <b>x</b>"}));
        QVERIFY(!TextOf(view)->toHtml().contains("<b>x</b>"));
        QTRY_VERIFY([] {
            for (QAction* action : eventToolBar->actions())
                if (action->text() == "bob")
                    return true;
            return false;
        }());

        peer->SendFrame(Reply("", "", 1, 0, false));
        QTRY_COMPARE(EditText(view, "freeToUploadEdit"), QString("No"));
        QCOMPARE(TextOf(view)->toPlainText(), QString("No user info."));
    }

    // The picture is fitted within 800 x 400, a too large one is not shown.
    void picturesAreFitted_data()
    {
        QTest::addColumn<QSize>("sent");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("wide") << QSize(1600, 400) << QSize(800, 200);
        QTest::newRow("fits") << QSize(800, 400) << QSize(800, 400);
        QTest::newRow("tall") << QSize(100, 900) << QSize(44, 400);
        QTest::newRow("too large") << QSize(4097, 10) << QSize(0, 0);
    }
    void picturesAreFitted()
    {
        QFETCH(QSize, sent);
        QFETCH(QSize, shown);
        auto peer = Peer("pia");
        QVERIFY(peer);
        UserInfoForm* view = userListForm->GetUserInfoForm("pia");
        peer->SendFrame(Reply("", Png(sent.width(), sent.height()), 1, 0, true));
        QTRY_COMPARE(EditText(view, "uploadSlotsEdit"), QString("1"));
        QCOMPARE(ShownPictureSize(view), shown);
        QCOMPARE(TextOf(view)->toHtml().contains("<img"), !shown.isEmpty());
    }

    // Each tab shows its own user's replies; a failure counts only for its
    // own user, while the request is pending and for the message connection.
    void repliesAndFailuresOfOtherUsers()
    {
        auto bob = Peer("bob");
        auto carl = Peer("carl");
        QVERIFY(bob && carl);
        UserInfoForm* bobView = userListForm->GetUserInfoForm("bob");
        UserInfoForm* ghostView = userListForm->GetUserInfoForm("ghost");
        QTRY_COMPARE(TextOf(ghostView)->toPlainText(), QString("A connection could not be successfully formed to the user."));
        QCOMPARE(TextOf(bobView)->toPlainText(), QString("Requesting..."));
        for (const char* type : {"F", "D"})
            emit peerMessenger->ConnectionToUserFailed("bob", type);
        QCOMPARE(TextOf(bobView)->toPlainText(), QString("Requesting..."));

        UserInfoForm* carlView = userListForm->GetUserInfoForm("carl");
        carl->SendFrame(Reply("from carl", "", 1, 0, true));
        bob->SendFrame(Reply("from bob", "", 1, 0, true));
        QTRY_COMPARE(TextOf(bobView)->toPlainText(), QString("from bob"));
        QTRY_COMPARE(TextOf(carlView)->toPlainText(), QString("from carl"));
        emit peerMessenger->ConnectionToUserFailed("bob", "P");
        QCOMPARE(TextOf(bobView)->toPlainText(), QString("from bob"));

        // Closing a tab lets the next open ask again.
        emit InfoTabs()->tabCloseRequested(InfoTabs()->indexOf(bobView));
        QVERIFY(UserListWire::User("bob")["user_info_form"].IsNull());
        QVERIFY(userListForm->GetUserInfoForm("bob") != nullptr);
        QByteArray body;
        QVERIFY(bob->WaitForFrame(body));
        QVERIFY(bob->WaitForFrame(body));
        QCOMPARE(body, PeerWire().U32(15).Data());
    }

    // A reply cut short closes the connection and leaves the tab waiting.
    void anInvalidReplyIsDropped()
    {
        auto peer = Peer("rex");
        QVERIFY(peer);
        UserInfoForm* view = userListForm->GetUserInfoForm("rex");
        QByteArray request;
        QVERIFY(peer->WaitForFrame(request));
        peer->SendFrame(Reply("text", "", 1, 0, true).chopped(3));
        QVERIFY(peer->WaitForDisconnect());
        QCOMPARE(TextOf(view)->toPlainText(), QString("Requesting..."));
    }
};

QTEST_MAIN(TestUserInfo)
#include "tst_userinfo.moc"
