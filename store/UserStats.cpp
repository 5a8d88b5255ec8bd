/*
 * Reads and writes the four statistics in one fixed order; the first field that fails ends the
 * chain, skipping the rest.
 */
#include "UserStats.h"

#include "Stream.h"

bool UserStats::Read(InputStream& io_stream)
{
    return io_stream.Read(m_averageSpeed) && io_stream.Read(m_count64) && io_stream.Read(m_sharedFileCount)
        && io_stream.Read(m_count32);
}

bool UserStats::Write(OutputStream& io_stream) const
{
    return io_stream.Write(m_averageSpeed) && io_stream.Write(m_count64) && io_stream.Write(m_sharedFileCount)
        && io_stream.Write(m_count32);
}
