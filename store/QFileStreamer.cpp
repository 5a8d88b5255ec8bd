/*
 * Moves raw bytes between memory and a QFile, turning an error or a short transfer into false.
 */
#include "QFileStreamer.h"

#include <QFile>
#include <limits>

bool QFileStreamer::ReadBuffer(void* op_dst, unsigned long i_len)
{
    // A larger length would not fit the signed qint64 that QFile takes.
    if (quint64(i_len) > quint64(std::numeric_limits<qint64>::max()))
        return false;
    return mp_file->read(static_cast<char*>(op_dst), qint64(i_len)) == qint64(i_len);
}

bool QFileStreamer::WriteBuffer(const void* ip_src, unsigned long i_len)
{
    if (quint64(i_len) > quint64(std::numeric_limits<qint64>::max()))
        return false;
    return mp_file->write(static_cast<const char*>(ip_src), qint64(i_len)) == qint64(i_len);
}
