/*
 * Maps sockets, names and times to items of the store and back. A socket's item is found by
 * pointer value alone, so it has to go before its socket is freed, or a later socket at the same
 * address could find it. The time helpers all ask Clock::Obj(), so their results agree with each
 * other.
 */
#include "PeerItems.h"

#include "store/Clock.h"
#include "store/Log.h"
#include "store/TextDate.h"

#include <QTcpSocket>

namespace PeerItems {

Item SocketItem(TypeName i_type, const QTcpSocket* ip_socket)
{
    return d.GetType(i_type)->HasItem(Value(ip_socket));
}

Item MakeSocketItem(TypeName i_type, const QTcpSocket* ip_socket)
{
    return d.GetType(i_type)->NewItem(Value(ip_socket));
}

QTcpSocket* SocketOf(const Item& i_item)
{
    return i_item.AsPtr<QTcpSocket>();
}

Item User(const QString& i_name)
{
    return d.GetType("user")->GetItem(Value(i_name));
}

Item Kind(const QString& i_kind)
{
    return d.GetType("peer_connection_type")->GetItem(Value(i_kind));
}

Item Flag(TypeName i_flag)
{
    return d.GetType(i_flag)->GetGlobalNullItem();
}

Item Attribute(TypeName i_type, const Value& i_value)
{
    return d.GetType(i_type)->GetItem(i_value);
}

QString NowText()
{
    return ToTextDate(Clock::Obj().CurrentDateTime());
}

qint64 NowMs()
{
    return Clock::Obj().CurrentMSecsSinceEpoch();
}

QDateTime NowClock()
{
    return QDateTime::fromMSecsSinceEpoch(NowMs(), Qt::UTC);
}

qint64 StampMs(const Item& i_stamp)
{
    // Reads back the form that NowText writes.
    const QDateTime time = FromTextDate(i_stamp.AsString());
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

QString Prefix(bool i_obfuscated)
{
    // The trailing space lets the result stand directly before the next word.
    return i_obfuscated ? QStringLiteral("obfuscated ") : QString();
}

void LogPeer(int i_level, const QString& i_text, const Item& i_item)
{
    Log(QStringLiteral("Peer Messenger"), i_level, i_text, i_item);
}

} // namespace PeerItems
