// A file offered to another user arrives: "bob", the whole main window in
// this process, shares a folder and offers one of its files from his upload
// view to "alice", the real program in a process of its own, who accepts
// uploads from the users on her list and has bob on it. Started with
// "--write-profile", the executable writes alice's profile instead (see
// ClientProfile).
#include "shares/SharedFoldersManager.h"
#include "store/Data.h"
#include "support/EndToEnd.h"
#include "views/browse/SharesForm.h"
#include "views/browse/UploadForm.h"
#include "views/ShareViewDriver.h"

#include <QDirIterator>
#include <QFile>
#include <QtTest>

using namespace ShareViewDriver;

namespace {

// Overall limits for what runs across processes on a busy machine; every
// wait ends as soon as its condition holds.
constexpr int kTransferTimeoutMs = 180000;

QByteArray Contents()
{
    QByteArray bytes;
    for (int i = 0; i < 300 * 1024; ++i)
        bytes.append(char((i * 7 + i / 251) & 0xFF));
    return bytes;
}

// The bytes of the file of that name anywhere below the folder, or empty.
QByteArray FoundBelow(const QString& i_folder, const QString& i_name)
{
    QDirIterator files(i_folder, {i_name}, QDir::Files, QDirIterator::Subdirectories);
    if (!files.hasNext())
        return QByteArray();
    QFile file(files.next());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestUploadToUser : public QObject {
    Q_OBJECT

    EndToEndClients m_clients;

private slots:
    void initTestCase()
    {
        QVERIFY(m_clients.StartBob());
        const QString folder = QDir::home().filePath("offers/album");
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + "/gift.ogg");
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(Contents()), qint64(Contents().size()));
        file.close();
        const Item shared = sharedFoldersManager->AddSharedFolder(QDir::home().filePath("offers"));
        QVERIFY(shared.IsNotNull());
        shared += d.GetType("shared_public")->GetGlobalNullItem();
        m_clients.Alice().Profile().m_acceptUploadsFrom = QStringList{"bob"};
        QVERIFY(m_clients.StartAlice());
    }

    void cleanupTestCase()
    {
        m_clients.Stop();
    }

    // A double-click on the file in bob's upload view is all it takes.
    void offeredFileArrives()
    {
        UploadForm* view = sharesForm->OpenUploadBrowse("alice");
        QTreeWidgetItem* album = RowAt(view->FolderTree(), "offers/album");
        QVERIFY(album);
        Click(view->FolderTree(), album);
        const QList<QTreeWidgetItem*> rows = view->FileList()->findItems("gift.ogg", Qt::MatchExactly);
        QCOMPARE(rows.size(), 1);
        DoubleClick(view->FileList(), rows.first());
        QVERIFY(!rows.first()->icon(0).isNull());
        const QString downloads = m_clients.Alice().Home() + "/Larkspur Downloads/complete";
        QVERIFY(QTest::qWaitFor([&] { return FoundBelow(downloads, "gift.ogg") == Contents(); }, kTransferTimeoutMs));
    }
};

int main(int argc, char** argv)
{
    return EndToEndMain<TestUploadToUser>(argc, argv);
}

#include "tst_uploadtouser.moc"
