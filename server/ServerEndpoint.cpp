/*
 * Works out which host and port to connect to: the stored settings, with a default host if none is
 * stored, then an environment variable that may replace either or both.
 */
#include "ServerEndpoint.h"

#include "store/Settings.h"

ServerEndpoint ServerEndpoint::Current()
{
    ServerEndpoint endpoint;
    endpoint.m_host = Settings::Get("server_host");
    if (endpoint.m_host.isEmpty())
        endpoint.m_host = QString::fromLatin1(kDefaultHost);
    endpoint.m_port = Settings::Get("server_port").toInt();
    const QString override = qEnvironmentVariable(kHostVariable).trimmed();
    if (!override.isEmpty())
        ParseOverride(override, endpoint);
    return endpoint;
}

void ServerEndpoint::ParseOverride(const QString& i_text, ServerEndpoint& io_endpoint)
{
    // Unbracketed text with several colons stays whole as the host, so ::1 works without a port.
    QString host = i_text;
    QString port;
    if (i_text.startsWith('[')) {
        const int close = i_text.indexOf(']');
        // For [::1]:2242 close is 4, giving the host ::1 and the port 2242.
        host = i_text.mid(1, close - 1);
        if (close > 0 && i_text.mid(close + 1).startsWith(':'))
            port = i_text.mid(close + 2);
    } else if (i_text.count(':') == 1) {
        const int colon = i_text.indexOf(':');
        host = i_text.left(colon);
        port = i_text.mid(colon + 1);
    }
    if (!host.isEmpty())
        io_endpoint.m_host = host;
    bool ok = false;
    const int number = port.toInt(&ok);
    // An empty or invalid port leaves the stored one in place.
    if (ok && number >= 1 && number <= 65535)
        io_endpoint.m_port = number;
}
