/*
 * Builds the message that answers a request for the own user information, reading settings,
 * picture file and upload queue afresh for each call. The fields have no names, so their order is
 * the format.
 */
#include "UserInfoReply.h"

#include "peers/PeerCodes.h"
#include "peers/UserPicture.h"
#include "store/Settings.h"
#include "transfers/TransferQueueManager.h"

#include <string_view>

namespace UserInfoReply {

QByteArray DescriptionBytes(const QString& i_description)
{
    QByteArray bytes = QString(i_description).replace("\n", "\r\n").toUtf8();
    if (bytes.size() <= kMaxDescriptionBytes)
        return bytes;
    // Back to the first byte of the character that would be split.
    int end = kMaxDescriptionBytes;
    // Bytes of the form 10xxxxxx continue a character. If a three-byte character starts at 131071,
    // the byte at 131072 is such a one; end steps back to 131071 and the whole character is
    // dropped.
    while (end > 0 && (quint8(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}

MemStream Compose()
{
    MemStream body;
    body.Write(quint32(PM_USER_INFO_REPLY));
    const QByteArray description = DescriptionBytes(Settings::Get("user_description"));
    body.Write(std::string_view(description.constData(), size_t(description.size())));
    const QByteArray picture = UserPicture::Load(Settings::Get("user_picture_file"));
    // After a 0 neither size nor bytes follow.
    if (picture.isEmpty()) {
        body.Write(quint8(0));
    } else {
        body.Write(quint8(1));
        body.Write(quint32(picture.size()));
        body.WriteBuffer(picture.constData(), (unsigned long)picture.size());
    }
    body.Write(quint32(Settings::Get("upload_slots").toInt()));
    const bool queues = transferQueueManager != nullptr;
    body.Write(quint32(queues ? transferQueueManager->QueuedUploadCount() : 0));
    body.Write(quint8(queues && transferQueueManager->IsFreeToUpload() ? 1 : 0));
    return body;
}

} // namespace UserInfoReply
