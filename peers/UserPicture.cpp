#include "UserPicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace {

bool Fits(const QSize& i_size)
{
    return i_size.isValid() && i_size.width() <= UserPicture::kMaxSide && i_size.height() <= UserPicture::kMaxSide;
}

// Reads at most one byte more than the bound, so a file that grows, or a
// device that reports no size, is never read without end.
QByteArray ReadBounded(const QString& i_path)
{
    if (!QFileInfo(i_path).isFile())
        return QByteArray();
    QFile file(i_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > UserPicture::kMaxFileSize)
        return QByteArray();
    const QByteArray bytes = file.read(UserPicture::kMaxFileSize + 1);
    return bytes.size() > UserPicture::kMaxFileSize ? QByteArray() : bytes;
}

} // namespace

namespace UserPicture {

QImage Decode(const QByteArray& i_bytes)
{
    QBuffer buffer;
    buffer.setData(i_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.supportsOption(QImageIOHandler::Size) && !Fits(reader.size()))
        return QImage();
    const QImage image = reader.read();
    return Fits(image.size()) ? image : QImage();
}

QByteArray Load(const QString& i_path)
{
    const QByteArray bytes = ReadBounded(i_path);
    if (bytes.isEmpty() || Decode(bytes).isNull())
        return QByteArray();
    return bytes;
}

} // namespace UserPicture
