#include "peers/UserPicture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool WriteFile(const QString& i_path, const QByteArray& i_bytes)
{
    QFile file(i_path);
    return file.open(QIODevice::WriteOnly) && file.write(i_bytes) == i_bytes.size();
}

// A small PNG followed by padding up to i_size bytes: image readers stop at
// the end of the image, so the file stays a readable picture of any size.
bool WritePaddedPng(const QString& i_path, qint64 i_size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG") || bytes.size() > i_size)
        return false;
    bytes.append(QByteArray(int(i_size - bytes.size()), '\0'));
    return WriteFile(i_path, bytes);
}

} // namespace

// The check of the own user picture, made when it is chosen and again when
// it is sent.
class TestUserPicture : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString Path(const QString& i_name) const { return m_dir.path() + "/" + i_name; }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The picture is taken only when Qt reads it as an image that fits well
    // inside a peer message; the check reads no more than the bound.
    void pictureCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QVERIFY(QImage(64, 48, QImage::Format_RGB32).save(Path("small.png"), "PNG"));
        QVERIFY(QImage(32, 32, QImage::Format_RGB32).save(Path("picture.jpg"), "JPEG"));
        QVERIFY(QImage(UserPicture::kMaxSide, 2, QImage::Format_RGB32).save(Path("widest.png"), "PNG"));
        QVERIFY(QImage(UserPicture::kMaxSide + 1, 2, QImage::Format_RGB32).save(Path("too-wide.png"), "PNG"));
        QVERIFY(QImage(2, UserPicture::kMaxSide + 1, QImage::Format_RGB32).save(Path("too-high.png"), "PNG"));
        QVERIFY(WritePaddedPng(Path("largest.png"), UserPicture::kMaxFileSize));
        QVERIFY(WritePaddedPng(Path("too-large.png"), UserPicture::kMaxFileSize + 1));
        QVERIFY(WriteFile(Path("text.png"), "this is not a picture\n"));
        QVERIFY(WriteFile(Path("empty.png"), QByteArray()));
        QByteArray truncated;
        {
            QFile png(Path("small.png"));
            QVERIFY(png.open(QIODevice::ReadOnly));
            truncated = png.read(40);
        }
        QVERIFY(WriteFile(Path("truncated.png"), truncated));
        QVERIFY(QDir().mkpath(Path("folder.png")));

        QTest::newRow("png") << "small.png" << true;
        QTest::newRow("jpeg") << "picture.jpg" << true;
        QTest::newRow("as wide as allowed") << "widest.png" << true;
        QTest::newRow("too wide") << "too-wide.png" << false;
        QTest::newRow("too high") << "too-high.png" << false;
        QTest::newRow("file as large as allowed") << "largest.png" << true;
        QTest::newRow("file one byte larger") << "too-large.png" << false;
        QTest::newRow("not an image") << "text.png" << false;
        QTest::newRow("empty") << "empty.png" << false;
        QTest::newRow("truncated image") << "truncated.png" << false;
        QTest::newRow("folder") << "folder.png" << false;
        QTest::newRow("missing") << "missing.png" << false;
        QTest::newRow("device") << "/dev/zero" << false;
    }

    void pictureCheck()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const QString path = name.startsWith('/') ? name : Path(name);
        const QByteArray bytes = UserPicture::Load(path);
        if (!accepted) {
            QVERIFY(bytes.isEmpty());
            return;
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(bytes, file.readAll());
    }
};

QTEST_MAIN(TestUserPicture)
#include "tst_userpicture.moc"
