#include "DNetManager.h"

#include "DNetItems.h"

#include <QPointer>
#include <QTcpSocket>
#include <QtEndian>
#include <cstring>

using namespace DNetItems;

namespace {

constexpr qint64 kLengthBytes = 4;

} // namespace

// Every complete frame the socket holds, in order. A frame is read only once
// all of its bytes have arrived, into the one buffer that every link shares;
// a length outside 0 to kMaxFrameLength closes the link. A frame of length 0
// reaches the handler empty, which closes the link for lack of a code.
void DNetManager::ReadFrames(QTcpSocket* ip_socket, Handler i_handler, Closer i_closer)
{
    while (ip_socket->bytesAvailable() > kLengthBytes - 1) {
        char head[kLengthBytes];
        if (ip_socket->peek(head, kLengthBytes) != kLengthBytes)
            return;
        const qint32 length = qFromLittleEndian<qint32>(head);
        if (length < 0 || quint32(length) > kMaxFrameLength) {
            LogDNet(1, QString("Invalid message length %1, closing connection").arg(length));
            (this->*i_closer)(ip_socket);
            return;
        }
        if (ip_socket->bytesAvailable() - kLengthBytes < length)
            return;
        ip_socket->read(head, kLengthBytes);
        m_messageBuffer.Reset();
        m_messageBuffer.EnsureBufferCapacity(length);
        if (ip_socket->read(m_messageBuffer.GetWriteBuffer(), length) != length)
            return;
        m_messageBuffer.AdvanceWriteIndex(length);
        (this->*i_handler)(ip_socket, m_messageBuffer);
    }
}

// Bytes that came together with the handshake raised no readyRead of their
// own: they are read once the hand-over is complete.
void DNetManager::ReadPendingLater(QTcpSocket* ip_socket, Handler i_handler, Closer i_closer)
{
    const QPointer<QTcpSocket> socket(ip_socket);
    QMetaObject::invokeMethod(
        this,
        [this, socket, i_handler, i_closer] {
            if (socket)
                ReadFrames(socket, i_handler, i_closer);
        },
        Qt::QueuedConnection);
}

QByteArray DNetManager::Frame(const MemStream& i_message, int i_codeIndex)
{
    const int length = i_message.GetBufferLength() - i_codeIndex;
    QByteArray frame(int(kLengthBytes) + length, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(length), frame.data());
    std::memcpy(frame.data() + kLengthBytes, i_message.GetBuffer() + i_codeIndex, size_t(length));
    return frame;
}

void DNetManager::SendMessageToChildren(const MemStream& i_message, int i_codeIndex)
{
    WriteFrameToChildren(Frame(i_message, i_codeIndex));
}

// The same bytes go to every child in one write each. A frame longer than a
// child would accept is not passed on.
void DNetManager::WriteFrameToChildren(const QByteArray& i_frame)
{
    if (quint32(i_frame.size()) - kLengthBytes > kMaxFrameLength) {
        LogDNet(1, QString("Message of %1 bytes too long to pass on to children").arg(i_frame.size()));
        return;
    }
    for (const Item& child : g("dnet_child"))
        WriteToChild(SocketOf(child), i_frame);
}

void DNetManager::WriteToChild(QTcpSocket* ip_socket, const QByteArray& i_frame)
{
    ip_socket->write(i_frame);
    if (ip_socket->bytesToWrite() > kMaxChildUnsentBytes) {
        LogDNet(1, "Child is not reading what it is sent, closing child connection");
        CloseChild(ip_socket);
    }
}

MemStream DNetManager::LevelMessage(qint64 i_level)
{
    MemStream message;
    message.Write(quint8(DNET_LEVEL));
    message.Write(qint32(i_level));
    return message;
}

MemStream DNetManager::LeaderMessage(const QString& i_leader)
{
    MemStream message;
    message.Write(quint8(DNET_GROUP_LEADER));
    message.Write(i_leader);
    return message;
}
