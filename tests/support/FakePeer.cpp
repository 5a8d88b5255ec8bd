/*
 * Plays the far end of one TCP connection: socket signals fill m_received and set m_disconnected,
 * and the Wait methods run the event loop through Pump until that shared state satisfies them.
 * Frames and raw bytes are cut from the front of the same buffer, so the order of the waits
 * decides how the stream is divided. A connection must exist before sending or pausing.
 */
#include "FakePeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QThread>
#include <functional>

FakePeer::FakePeer(bool i_scrambled, QObject* ip_parent) : QObject(ip_parent), m_scrambled(i_scrambled)
{
    // While a socket is held, later connections stay pending in m_server and do not replace it.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        if (!mp_socket)
            Adopt(m_server.nextPendingConnection());
    });
}

void FakePeer::Adopt(QTcpSocket* ip_socket)
{
    mp_socket = ip_socket;
    m_disconnected = false;
    connect(mp_socket, &QTcpSocket::readyRead, this, [this] {
        if (!m_paused)
            m_received.append(mp_socket->readAll());
    });
    connect(mp_socket, &QTcpSocket::disconnected, this, [this] { m_disconnected = true; });
}

bool FakePeer::ConnectTo(quint16 i_port, int i_timeoutMs)
{
    mp_ownSocket = std::make_unique<QTcpSocket>();
    // Adopting before connecting puts the signal handlers in place before bytes can arrive. The
    // unconnected state ends the wait below early, so a refused connection does not use up the
    // timeout.
    Adopt(mp_ownSocket.get());
    mp_socket->connectToHost(QHostAddress::LocalHost, i_port);
    Pump(i_timeoutMs, [this] {
        return mp_socket->state() == QAbstractSocket::ConnectedState ||
               mp_socket->state() == QAbstractSocket::UnconnectedState;
    });
    return mp_socket->state() == QAbstractSocket::ConnectedState;
}

quint16 FakePeer::Listen()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    return m_server.serverPort();
}

bool FakePeer::WaitAccepted(int i_timeoutMs)
{
    Pump(i_timeoutMs, [this] { return mp_socket != nullptr; });
    return mp_socket != nullptr;
}

void FakePeer::Close()
{
    if (mp_socket)
        mp_socket->close();
}

void FakePeer::SendRaw(const QByteArray& i_bytes)
{
    mp_socket->write(i_bytes);
    mp_socket->flush();
}

QByteArray FakePeer::FrameBytes(const QByteArray& i_body) const
{
    return m_scrambled ? PeerWire::ScrambledFrame(i_body, m_key) : PeerWire::Frame(i_body);
}

void FakePeer::SendFrame(const QByteArray& i_body)
{
    SendRaw(FrameBytes(i_body));
}

bool FakePeer::TakeFrame(QByteArray& o_body)
{
    // A plain frame starts with a 4-byte length, a scrambled one with a 4-byte key and then the
    // length XORed with the key rotated left by one bit. Key 0x12345678 rotates to 0x2468ACF0, so
    // a received length of 0x2468ACF5 means 5 body bytes.
    const int head = m_scrambled ? 8 : 4;
    if (m_received.size() < head)
        return false;
    quint32 key = 0;
    quint32 length = qFromLittleEndian<quint32>(m_received.constData() + head - 4);
    if (m_scrambled) {
        key = qFromLittleEndian<quint32>(m_received.constData());
        length ^= (key << 1) | (key >> 31);
    }
    // The sum is 64 bits wide: a length near 2^32 would wrap in 32 bits and pass as complete.
    if (quint64(m_received.size()) < head + quint64(length))
        return false;
    if (m_scrambled)
        o_body = PeerWire::Unscramble(m_received.mid(4, 4 + int(length)), key).mid(4);
    else
        o_body = m_received.mid(4, int(length));
    m_received.remove(0, head + int(length));
    return true;
}

bool FakePeer::WaitForFrame(QByteArray& o_body, int i_timeoutMs)
{
    bool taken = false;
    // Pump may call this again after it succeeded; taken keeps it from removing a second frame and
    // overwriting o_body.
    Pump(i_timeoutMs, [&] { return (taken = taken || TakeFrame(o_body)) || m_disconnected; });
    return taken || TakeFrame(o_body);
}

bool FakePeer::WaitForRaw(QByteArray& o_bytes, int i_count, int i_timeoutMs)
{
    Pump(i_timeoutMs, [&] { return m_received.size() >= i_count || m_disconnected; });
    if (m_received.size() < i_count)
        return false;
    o_bytes = m_received.left(i_count);
    m_received.remove(0, i_count);
    return true;
}

bool FakePeer::WaitForDisconnect(int i_timeoutMs)
{
    Pump(i_timeoutMs, [this] { return m_disconnected; });
    return m_disconnected;
}

void FakePeer::PauseReading(bool i_paused)
{
    m_paused = i_paused;
    // A small buffer that stays full keeps the socket from reading on.
    mp_socket->setReadBufferSize(i_paused ? 4096 : 0);
    // Bytes already waiting in the socket may raise no further readyRead, so they are fetched
    // here.
    if (!i_paused)
        m_received.append(mp_socket->readAll());
}

bool FakePeer::IsConnected() const
{
    return mp_socket && !m_disconnected && mp_socket->state() == QAbstractSocket::ConnectedState;
}

void FakePeer::Pump(int i_timeoutMs, const std::function<bool()>& i_done)
{
    QElapsedTimer timer;
    timer.start();
    while (!i_done() && timer.elapsed() < i_timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents leaves deleteLater requests pending when no event loop is running, so they
        // are delivered here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!i_done())
            QThread::usleep(200);
    }
}
