/*
 * Reads single message fields from the stream into fresh local values.
 */
#include "ServerMessageReader.h"

QString ServerMessageReader::Str()
{
    QString text;
    m_stream.Read(text);
    return text;
}

bool ServerMessageReader::TryStr(QString& o_text)
{
    return m_stream.Read(o_text);
}

UserStats ServerMessageReader::Stats()
{
    UserStats stats;
    // A failed read may leave some fields filled, so the whole record goes back to defaults.
    if (!stats.Read(m_stream))
        stats = UserStats();
    return stats;
}

TCPAddress ServerMessageReader::Address()
{
    TCPAddress address;
    address.Read(m_stream);
    return address;
}
