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
    return DecodeFitted(i_bytes, QSize(kMaxSide, kMaxSide));
}

QImage DecodeFitted(const QByteArray& i_bytes, const QSize& i_bounds)
{
    QBuffer buffer;
    buffer.setData(i_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const bool sizeKnown = reader.supportsOption(QImageIOHandler::Size);
    const QSize claimed = sizeKnown ? reader.size() : QSize();
    if (sizeKnown && !Fits(claimed))
        return QImage();
    const bool scaledWhileRead = sizeKnown && reader.supportsOption(QImageIOHandler::ScaledSize)
                                 && (claimed.width() > i_bounds.width() || claimed.height() > i_bounds.height());
    if (scaledWhileRead)
        reader.setScaledSize(claimed.scaled(i_bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    // A scaled image has the size asked for; an unscaled one is checked
    // again, as a header may claim less than the data holds.
    if (image.isNull() || (!scaledWhileRead && !Fits(image.size())))
        return QImage();
    if (image.width() > i_bounds.width() || image.height() > i_bounds.height())
        image = image.scaled(i_bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QByteArray Load(const QString& i_path)
{
    const QByteArray bytes = ReadBounded(i_path);
    if (bytes.isEmpty() || Decode(bytes).isNull())
        return QByteArray();
    return bytes;
}

} // namespace UserPicture
