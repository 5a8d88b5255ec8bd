#pragma once

#include <QString>

// Where the central server is reached: the setting "server_host" (built-in
// default kDefaultHost) and the setting "server_port", unless the environment
// variable LARKSPUR_SERVER_HOST ("host" or "host:port") overrides them, as
// tests and local runs do.
struct ServerEndpoint {
    static constexpr const char* kDefaultHost = "server.larkspur.net";
    static constexpr const char* kHostVariable = "LARKSPUR_SERVER_HOST";

    QString m_host;
    int m_port = 0;

    static ServerEndpoint Current();
    // Splits "host", "host:port" or "[v6]:port"; the port stays as given when
    // the text names none or names one that is not a number from 1 to 65535.
    static void ParseOverride(const QString& i_text, ServerEndpoint& io_endpoint);
};
