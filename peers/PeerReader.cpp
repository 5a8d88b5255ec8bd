/*
 * Turns the bytes arriving on a peer socket into whole frame bodies for HandleMessage, and builds
 * the frames that go out. Each socket's progress lives in its m_socketBufferInfo entry, so one
 * frame may span several calls: first the head, then the body, then FinishFrame clears the entry
 * for the next. Handling a message can pause, hand off or close the connection, so the entry is
 * looked up again afterwards. A file connection leaves this cycle and yields one 4-byte token
 * instead.
 */
#include "PeerMessenger.h"

#include "PeerItems.h"
#include "store/Clock.h"

#include <QDateTime>
#include <QtEndian>
#include <algorithm>

using namespace PeerItems;

namespace {

// Bytes read from the socket at a time while a frame's buffer is still growing.
constexpr qint64 kReadChunk = 64 * 1024;
// While a connection pauses, the socket keeps no more than this unread: the
// peer's further bytes wait in the network.
constexpr qint64 kPausedReadBuffer = 64 * 1024;

} // namespace

void PeerMessenger::OnSocketReadyToRead()
{
    QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    SocketByteSource source(socket);
    ReadFrames(socket, source);
}

void PeerMessenger::ReadFrames(QTcpSocket* ip_socket, PeerByteSource& io_source)
{
    BufferInfo(ip_socket);
    for (;;) {
        auto found = m_socketBufferInfo.find(ip_socket);
        if (found == m_socketBufferInfo.end())
            return;
        SocketBufferInfo& info = found->second;
        // A pause set while a frame was handled takes effect here, after FinishFrame has reset the
        // entry, so reading later starts at a frame head.
        if (info.m_awaitingAddress || info.m_awaitingDecode)
            return;
        if (info.m_fileConnection) {
            ReadFileToken(ip_socket, info, io_source);
            return;
        }
        if (!info.m_haveLength) {
            if (!ReadFrameHead(ip_socket, info, io_source))
                return;
            continue;
        }
        ReadFrameBody(ip_socket, info, io_source);
        // A frame of length 0 passes at once and reaches FinishFrame with an empty body.
        if (quint32(info.m_buffer.GetWriteIndex()) < info.m_length)
            return;
        if (!FinishFrame(ip_socket, info))
            return;
    }
}

bool PeerMessenger::ReadFrameHead(QTcpSocket* ip_socket, SocketBufferInfo& io_info, PeerByteSource& io_source)
{
    const qint64 headLength = io_info.m_obfuscated ? 8 : 4;
    // Nothing is consumed until the whole head is there, so the next call starts at the same byte.
    if (io_source.Available() < headLength)
        return false;
    uchar head[8];
    if (io_source.Read(reinterpret_cast<char*>(head), headLength) != headLength)
        return false;
    if (io_info.m_obfuscated) {
        // The first word is the key before rotation, the second the length under the rotated key:
        // words 1 and 0x12 give key 2 and length 0x12 ^ 2 = 16.
        io_info.m_key = MemStream::BitRotateLeft(qFromLittleEndian<quint32>(head), 1);
        io_info.m_length = qFromLittleEndian<quint32>(head + 4) ^ io_info.m_key;
    } else {
        io_info.m_length = qFromLittleEndian<quint32>(head);
    }
    // A new connection's first frame is its handshake, which is short.
    const bool handshake = SocketItem("uninitialized_socket", ip_socket).IsNotNull();
    // Checked before any body byte is read; a length equal to the limit still passes. After the
    // disposal, false makes ReadFrames return without touching io_info.
    if (io_info.m_length > (handshake ? kMaxHandshakeLength : kMaxFrameLength)) {
        DisposeOfSocket(ip_socket);
        return false;
    }
    io_info.m_haveLength = true;
    return true;
}

void PeerMessenger::ReadFrameBody(QTcpSocket* ip_socket, SocketBufferInfo& io_info, PeerByteSource& io_source)
{
    MemStream& buffer = io_info.m_buffer;
    const quint32 before = quint32(buffer.GetWriteIndex());
    // The buffer grows with the bytes that arrive, never by the length the
    // peer announced, and keeps its storage for the frames that follow.
    for (;;) {
        // Capped at what this frame lacks, so the write index never passes m_length. With length
        // 100000, 30000 stored and 90000 available, 70000 are taken and 20000 stay for the next
        // frame.
        const qint64 wanted = std::min<qint64>(io_source.Available(), io_info.m_length - quint32(buffer.GetWriteIndex()));
        if (wanted <= 0)
            break;
        const qint64 room = buffer.GetBufferCapacity() - buffer.GetWriteIndex();
        qint64 count = 0;
        if (room > 0) {
            count = io_source.Read(buffer.GetWriteBuffer(), std::min(wanted, room));
            if (count > 0)
                buffer.AdvanceWriteIndex(int(count));
        } else {
            char chunk[kReadChunk];
            count = io_source.Read(chunk, std::min(wanted, kReadChunk));
            if (count > 0)
                buffer.WriteBuffer(chunk, quint64(count));
        }
        if (count <= 0)
            break;
    }
    const quint32 after = quint32(buffer.GetWriteIndex());
    // Stamps when a multiple of the stride is crossed: 100000 to 110000 does, 110000 to 200000
    // does not. A frame shorter than one stride never stamps here.
    if (after / kActivityStride > before / kActivityStride)
        TouchActivity(ip_socket);
}

bool PeerMessenger::FinishFrame(QTcpSocket* ip_socket, SocketBufferInfo& io_info)
{
    MemStream message = io_info.m_buffer;
    if (io_info.m_obfuscated)
        message.Deobfuscate(io_info.m_key);
    if (!HandleMessage(ip_socket, message)) {
        // Cuts the socket's signal connections, so that closing it cannot call back into the slots
        // here.
        ip_socket->disconnect();
        DisposeOfSocket(ip_socket);
        return false;
    }
    auto found = m_socketBufferInfo.find(ip_socket);
    if (found == m_socketBufferInfo.end())
        return false;
    // Only the receive state goes; the socket stays open for its new owner.
    if (found->second.m_handedOff) {
        m_socketBufferInfo.erase(found);
        return false;
    }
    found->second.m_haveLength = false;
    found->second.m_buffer.Reset();
    return true;
}

void PeerMessenger::PauseReading(QTcpSocket* ip_socket, bool SocketBufferInfo::*i_pause)
{
    BufferInfo(ip_socket).*i_pause = true;
    ip_socket->setReadBufferSize(kPausedReadBuffer);
}

// Nothing when the connection went meanwhile or no longer pauses for this.
void PeerMessenger::ResumeReading(const QPointer<QTcpSocket>& ip_socket, bool SocketBufferInfo::*i_pause, bool i_kept,
                                  const QString& i_dropReason)
{
    if (!ip_socket)
        return;
    auto found = m_socketBufferInfo.find(ip_socket.data());
    if (found == m_socketBufferInfo.end() || !(found->second.*i_pause))
        return;
    if (!i_kept) {
        if (!i_dropReason.isEmpty())
            LogPeer(1, i_dropReason);
        ip_socket->disconnect();
        DisposeOfSocket(ip_socket.data());
        return;
    }
    // The flag must be cleared before ReadFrames, which would otherwise return at once. A buffer
    // size of 0 means unlimited to Qt.
    found->second.*i_pause = false;
    ip_socket->setReadBufferSize(0);
    SocketByteSource source(ip_socket.data());
    // Bytes already buffered raise no new readyRead, so they are read here directly.
    ReadFrames(ip_socket.data(), source);
}

void PeerMessenger::ReadFileToken(QTcpSocket* ip_socket, SocketBufferInfo& io_info, PeerByteSource& io_source)
{
    if (io_source.Available() < 4)
        return;
    uchar bytes[4];
    if (io_source.Read(reinterpret_cast<char*>(bytes), 4) != 4)
        return;
    const quint32 token = qFromLittleEndian<quint32>(bytes);
    // Copied first, because the erase destroys io_info. The entry goes before the signal, so no
    // reader state remains when the receiver takes the socket.
    const QString user = io_info.m_user;
    m_socketBufferInfo.erase(ip_socket);
    HandOff(ip_socket);
    emit FileConnectionRequested(user, ip_socket, token);
}

// Overwrites the stamp in place, so each socket needs a stamp item of its own: a shared one would
// mark both as active.
void PeerMessenger::TouchActivity(QTcpSocket* ip_socket)
{
    const Item clock = SocketItem("peer_socket", ip_socket)["last_activity_time"];
    if (clock.IsNotNull())
        *clock.AsPtr<QDateTime>() = NowClock();
}

bool PeerMessenger::SendMessage(QTcpSocket* ip_socket, MemStream& i_body, bool i_scramble)
{
    const int length = i_body.GetBufferLength();
    MemStream frame;
    // Room for the 4-byte length, and for the longer 8-byte head of a scrambled frame. A plain
    // 10-byte body goes out as 14 bytes.
    frame.EnsureBufferCapacity(length + 12);
    frame.Write(quint32(length));
    frame.WriteBuffer(i_body.GetBuffer(), quint64(length));
    // Runs once the length is written, since ReadFrameHead expects the length scrambled too.
    if (i_scramble)
        frame.Obfuscate();
    // Success means that Qt took the bytes for sending, not that the peer has received them.
    if (ip_socket->write(frame.GetBuffer(), frame.GetBufferLength()) < 0) {
        LogPeer(1, QString("Error writing message to socket: %1").arg(ip_socket->errorString()));
        return false;
    }
    return true;
}
