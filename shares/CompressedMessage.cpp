/*
 * Deflates the body and puts the code uncompressed in front, so a receiver can read it before
 * inflating.
 */
#include "CompressedMessage.h"

#include "store/Zlib.h"

MemStream CompressedMessage(quint32 i_code, const MemStream& i_body)
{
    const QByteArray packed = Zlib::Deflate(i_body.GetBuffer(), std::size_t(i_body.GetBufferLength()));
    MemStream message;
    message.Write(i_code);
    message.WriteBuffer(packed.constData(), quint64(packed.size()));
    return message;
}
