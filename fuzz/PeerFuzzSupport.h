// Shared set-up of the peer network's fuzz targets: an application object, a
// fresh store with a messenger whose server requests go nowhere, and a byte
// source that hands the input over in pieces.
#pragma once

#include "peers/PeerMessenger.h"
#include "store/Settings.h"
#include "support/NoServerLink.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <memory>

namespace fuzzpeers {

class PieceSource : public PeerByteSource {
public:
    PieceSource(const char* ip_bytes, std::size_t i_length, std::size_t i_piece)
        : mp_bytes(ip_bytes), m_length(i_length), m_piece(i_piece)
    {
    }
    qint64 Available() const override { return qint64(std::min(m_offered, m_length) - m_position); }
    qint64 Read(char* op_bytes, qint64 i_max) override
    {
        const std::size_t count = std::min(std::size_t(i_max), std::size_t(Available()));
        std::memcpy(op_bytes, mp_bytes + m_position, count);
        m_position += count;
        return qint64(count);
    }
    // Offers the next piece; false once everything was offered.
    bool Offer()
    {
        if (m_offered >= m_length)
            return false;
        m_offered += m_piece;
        return true;
    }

private:
    const char* mp_bytes;
    std::size_t m_length;
    std::size_t m_piece;
    std::size_t m_offered = 0;
    std::size_t m_position = 0;
};

inline void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "fuzz_peers";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

inline std::unique_ptr<PeerMessenger> FreshMessenger()
{
    EnsureApplication();
    d.Reset();
    Settings::DeclareTypes();
    d.NewType("user", Primary, false, true);
    Settings::Set("username", "me");
    auto messenger = std::make_unique<PeerMessenger>(std::make_unique<NoServerLink>());
    // Sockets handed over go to their receivers, which here just let them go.
    auto release = [](QString, QTcpSocket* ip_socket) { ip_socket->deleteLater(); };
    QObject::connect(messenger.get(), &PeerMessenger::FileConnectionAccepted, release);
    QObject::connect(messenger.get(), &PeerMessenger::DNetConnectionAccepted, release);
    QObject::connect(messenger.get(), &PeerMessenger::DNetConnectionRequested, release);
    QObject::connect(messenger.get(), &PeerMessenger::FileConnectionRequested,
                     [](QString, QTcpSocket* ip_socket, uint) { ip_socket->deleteLater(); });
    return messenger;
}

inline void Finish(std::unique_ptr<PeerMessenger>& io_messenger)
{
    io_messenger.reset();
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d.Reset();
}

} // namespace fuzzpeers
