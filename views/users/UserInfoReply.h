#pragma once

#include "store/MemStream.h"

#include <QByteArray>
#include <QString>

// The body of the own user information reply: the description, the picture
// and the upload figures, as every request is answered.
namespace UserInfoReply {

// Receivers refuse a longer description.
constexpr int kMaxDescriptionBytes = 0x20000;

// The description as sent: line ends as "\r\n", UTF-8, cut to
// kMaxDescriptionBytes at a character boundary.
QByteArray DescriptionBytes(const QString& i_description);

// The reply from the settings "user_description", "user_picture_file" and
// "upload_slots" and the upload queue. The picture file is read anew; one
// that cannot be taken is left out.
MemStream Compose();

} // namespace UserInfoReply
