// libFuzzer target for the bytes a new peer connection delivers: the frame
// reader, the handshake and, after a messaging handshake, the dispatcher.
// The first input byte chooses the port (bit 0: scrambled), the second the
// size of the pieces in which the rest arrives. Nothing may crash, read out
// of bounds or allocate from a claimed length.

#include "PeerFuzzSupport.h"

#include <QPointer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* ip_data, std::size_t i_size)
{
    if (i_size < 2)
        return 0;
    auto messenger = fuzzpeers::FreshMessenger();
    QPointer<QTcpSocket> socket = new QTcpSocket;
    const Item accepted = d.GetType("uninitialized_socket")->NewItem(Value(socket.data()));
    if (ip_data[0] & 1)
        accepted.Connect(d.GetType("is_obfuscated")->GetGlobalNullItem());
    fuzzpeers::PieceSource source(reinterpret_cast<const char*>(ip_data + 2), i_size - 2, std::size_t(ip_data[1]) + 1);
    while (source.Offer()) {
        // A socket disposed of or handed over is no longer the reader's.
        if (socket.isNull())
            break;
        const bool known = d.GetType("uninitialized_socket")->HasItem(Value(socket.data())).IsNotNull() ||
                           d.GetType("peer_socket")->HasItem(Value(socket.data())).IsNotNull() ||
                           messenger->SocketStateCount() != 0;
        if (!known)
            break;
        messenger->ReadFrames(socket, source);
    }
    if (!socket.isNull())
        messenger->ClearSocketData(socket);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!socket.isNull())
        delete socket.data();
    fuzzpeers::Finish(messenger);
    return 0;
}
