#pragma once

#include "store/Persistent.h"

#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <list>
#include <utility>

// A peer's IPv4 endpoint as the server protocol carries it: the address as a
// u32 whose most significant byte is the first octet, then an i32 port.
class TCPAddress : public Persistent {
public:
    TCPAddress() = default;
    TCPAddress(quint32 i_address, qint32 i_port) : m_address(i_address), m_port(i_port) {}

    bool Read(InputStream& io_stream) override;
    bool Write(OutputStream& io_stream) const override;

    bool operator==(const TCPAddress& i_other) const
    {
        return m_address == i_other.m_address && m_port == i_other.m_port;
    }

    quint32 m_address = 0;
    qint32 m_port = 0;
};

// Candidate parents of the distributed search tree, as the server proposes them.
using DNetParentList = std::list<std::pair<QString, TCPAddress>>;

Q_DECLARE_METATYPE(TCPAddress)
