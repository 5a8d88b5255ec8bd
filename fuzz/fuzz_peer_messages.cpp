// libFuzzer target for the peer message dispatcher: the input is one whole
// message (code and fields) received on a message connection, the zlib
// payloads of share lists, search results and folder listings included.
// Nothing may crash, read out of bounds or inflate past the output cap.

#include "PeerFuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* ip_data, std::size_t i_size)
{
    auto messenger = fuzzpeers::FreshMessenger();
    QTcpSocket socket;
    const Item connection = d.GetType("peer_socket")->NewItem(Value(&socket));
    connection.Connect(d.GetType("user")->GetItem(Value("alice")));
    MemStream message;
    message.WriteBuffer(ip_data, i_size);
    messenger->HandleMessage(&socket, message);
    messenger->ClearSocketData(&socket);
    fuzzpeers::Finish(messenger);
    return 0;
}
