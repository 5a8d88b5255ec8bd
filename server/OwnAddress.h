#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// The local address to map ports to when the server connection runs over the
// loopback interface: walking the IPv4 non-loopback addresses from last to first,
// the first whose three leading numbers occur in the gateway's control URL; else
// the first such address in list order; "127.0.0.1" when there is none.
QString OwnAddressForGateway(const QList<QHostAddress>& i_addresses, const QString& i_controlUrl);
