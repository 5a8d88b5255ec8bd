// The fake central server on its own, for a trial by hand of two clients on
// one machine (see README): it listens on 127.0.0.1 at the given port
// (2242 by default), accepts every login, relays searches, messages and
// connection requests between its clients and tells them of each other's
// presence, until it is ended.
#include "support/FakeServer.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

constexpr quint16 kDefaultPort = 2242;
constexpr quint32 kLogin = 1;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const quint16 port = argc > 1 ? quint16(QByteArray(argv[1]).toUInt()) : kDefaultPort;
    FakeServer server;
    server.AcceptLogins();
    server.TrackPresence();
    QTextStream out(stdout);
    if (!server.Listen(port)) {
        QTextStream(stderr) << "Cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    server.m_onFrame = [&](const FakeServer::Frame& i_frame) {
        if (i_frame.m_code == kLogin) {
            out << "login of " << server.SessionUser(i_frame.m_session) << "\n";
            out.flush();
        }
    };
    out << "Fake central server at " << server.HostAndPort() << "\n";
    out.flush();
    return application.exec();
}
