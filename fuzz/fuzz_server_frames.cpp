// libFuzzer target for the bytes received from the central server: frame
// assembly and the dispatcher of every handled message. The first input byte
// chooses the connection state (connecting or logged in), the second the size
// of the pieces in which the rest arrives. Nothing may crash, read out of
// bounds or allocate beyond the frame bound, whatever the bytes.

#include "support/ServerTestAccess.h"

#include "server/Server.h"
#include "ui_services/ApplicationHost.h"

#include <QCoreApplication>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzzserver {

inline void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "fuzz_server_frames";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

} // namespace fuzzserver

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* ip_data, std::size_t i_size)
{
    if (i_size < 2)
        return 0;
    fuzzserver::EnsureApplication();
    // The server has no connection here: nothing may be written.
    g_showIsOver = true;
    PrepareServerStore();
    auto server = std::make_unique<Server>();
    ServerTestAccess::SetState(*server, (ip_data[0] & 1) ? Server::StateLoggedIn : Server::StateConnecting);
    const std::size_t piece = std::size_t(ip_data[1]) + 1;
    const char* bytes = reinterpret_cast<const char*>(ip_data + 2);
    const std::size_t length = i_size - 2;
    for (std::size_t at = 0; at < length; at += piece) {
        const std::size_t count = length - at < piece ? length - at : piece;
        ServerTestAccess::Receive(*server, QByteArray::fromRawData(bytes + at, int(count)));
    }
    server.reset();
    g_showIsOver = false;
    return 0;
}
