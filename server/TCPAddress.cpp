/*
 * Reads and writes an address and its port, in that order on both sides.
 */
#include "TCPAddress.h"

#include "store/Stream.h"

bool TCPAddress::Read(InputStream& io_stream)
{
    // Read into locals first, so a failed read leaves the object unchanged.
    quint32 address = 0;
    qint32 port = 0;
    if (!io_stream.Read(address) || !io_stream.Read(port))
        return false;
    m_address = address;
    m_port = port;
    return true;
}

bool TCPAddress::Write(OutputStream& io_stream) const
{
    return io_stream.Write(m_address) && io_stream.Write(m_port);
}
