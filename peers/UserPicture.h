#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>

// The picture of the own user information: the whole file that the setting
// "user_picture_file" names, sent as it is stored on disk. It is taken only
// when Qt can read it as an image and it fits well inside one peer message.
namespace UserPicture {

// Largest picture file taken: a tenth of the peer message frame limit, so a
// reply with the longest description still fits with plenty of room, and
// far more than a picture that the receiver shows within 800 x 400 needs.
constexpr qint64 kMaxFileSize = 0x100000;
// Largest width and height: a small file may claim a huge image, and the
// check must not decode one.
constexpr int kMaxSide = 4096;

// The picture in the bytes, its format found from the data, or a null image
// when it cannot be read or is larger than kMaxSide x kMaxSide. The size
// that the header claims is checked before anything is decoded.
QImage Decode(const QByteArray& i_bytes);

// The picture in the bytes as Decode reads it, made to fit within i_bounds
// (aspect ratio kept) when it is larger. Where the format allows, the image
// is scaled while it is read, so a large picture is never held at full size
// and is read several times faster.
QImage DecodeFitted(const QByteArray& i_bytes, const QSize& i_bounds);

// The bytes of the file, or empty when it is not a regular file, cannot be
// read, is empty or larger than kMaxFileSize, or is not an image that Qt
// reads within kMaxSide x kMaxSide pixels.
QByteArray Load(const QString& i_path);

} // namespace UserPicture
