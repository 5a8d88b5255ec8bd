#pragma once

#include "Persistent.h"

#include <QtGlobal>

// A user's statistics as the server sends them: 20 bytes on the wire.
class UserStats : public Persistent {
public:
    bool Read(InputStream& io_stream) override;
    bool Write(OutputStream& io_stream) const override;

    qint32 m_averageSpeed = 0;    // bytes per second
    qint64 m_count64 = 0;         // carried, not used
    qint32 m_sharedFileCount = 0;
    qint32 m_count32 = 0;         // carried, not used
};
