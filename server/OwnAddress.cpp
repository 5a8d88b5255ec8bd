/*
 * Chooses this machine's address for a port mapping by comparing its IPv4 addresses with the text
 * of the gateway's control URL.
 */
#include "server/OwnAddress.h"

#include <QRegularExpression>

namespace {

QString NetworkPrefix(const QString& i_address)
{
    // Of an address a.b.c.d this matches a.b.c, without the last dot.
    static const QRegularExpression prefix(QStringLiteral("\\d+\\.\\d+\\.\\d+"));
    return prefix.match(i_address).captured(0);
}

bool IsCandidate(const QHostAddress& i_address)
{
    return i_address.protocol() == QAbstractSocket::IPv4Protocol && !i_address.isLoopback();
}

} // namespace

QString OwnAddressForGateway(const QList<QHostAddress>& i_addresses, const QString& i_controlUrl)
{
    QString address = QStringLiteral("127.0.0.1");
    for (int i = i_addresses.size() - 1; i >= 0; --i) {
        if (!IsCandidate(i_addresses[i]))
            continue;
        // Stored before the comparison: if no prefix matches, the loop runs out and leaves the
        // candidate with the lowest index.
        address = i_addresses[i].toString();
        const QString prefix = NetworkPrefix(address);
        if (!prefix.isEmpty() && i_controlUrl.contains(prefix))
            break;
    }
    return address;
}
