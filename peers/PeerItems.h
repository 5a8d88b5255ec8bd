#pragma once

#include "store/Data.h"

#include <QDateTime>
#include <QString>

class QTcpSocket;

// Item helpers of the peer network.
namespace PeerItems {

// The item of the type named by the socket's address, or null; never creates.
Item SocketItem(TypeName i_type, const QTcpSocket* ip_socket);
// The item of the type named by the socket's address, created when missing.
Item MakeSocketItem(TypeName i_type, const QTcpSocket* ip_socket);
// The socket whose address names the item.
QTcpSocket* SocketOf(const Item& i_item);

Item User(const QString& i_name);
Item Kind(const QString& i_kind);
// The single item of a value-less flag type.
Item Flag(TypeName i_flag);
// An attribute item of that value, created when missing.
Item Attribute(TypeName i_type, const Value& i_value);

// The current time as the text-date form kept in items, and as milliseconds.
QString NowText();
qint64 NowMs();
// The current time for an activity clock: kept in UTC, so that reading its
// milliseconds needs no time-zone look-up.
QDateTime NowClock();
// The milliseconds of a text-date item; a missing or unreadable stamp reads
// as the epoch, so that it counts as long expired.
qint64 StampMs(const Item& i_stamp);

// "obfuscated " for a scrambled connection, nothing otherwise.
QString Prefix(bool i_obfuscated);

// One line of the "Peer Messenger" log area.
void LogPeer(int i_level, const QString& i_text, const Item& i_item = Item());

} // namespace PeerItems
