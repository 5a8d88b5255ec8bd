#pragma once

#include "ServerFrames.h"
#include "store/MemStream.h"

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <functional>
#include <memory>

namespace bench {

// A stand-in of the central server on loopback for one client connection:
// it writes what a benchmark gives it and answers each frame the client
// sends through a function of the frame's code and fields (an empty answer
// sends nothing).
class StandInServer {
public:
    using Answer = std::function<QByteArray(quint32 i_code, MemStream& io_fields)>;

    StandInServer() { m_listener.listen(QHostAddress::LocalHost); }
    quint16 Port() const { return m_listener.serverPort(); }

    // After the client connected.
    bool Accept()
    {
        if (!m_listener.waitForNewConnection(10000))
            return false;
        mp_socket.reset(m_listener.nextPendingConnection());
        QObject::connect(mp_socket.get(), &QTcpSocket::readyRead, [this] { Read(); });
        return true;
    }
    void SetAnswer(Answer i_answer) { m_answer = std::move(i_answer); }
    void Write(const QByteArray& i_bytes) { mp_socket->write(i_bytes); }
    int FramesRead() const { return m_framesRead; }

private:
    void Read()
    {
        m_pending += mp_socket->readAll();
        int at = 0;
        QByteArray answers;
        while (m_pending.size() - at >= 4) {
            const quint32 length = qFromLittleEndian<quint32>(m_pending.constData() + at);
            if (quint32(m_pending.size() - at - 4) < length)
                break;
            MemStream fields;
            fields.WriteBuffer(m_pending.constData() + at + 4, length);
            at += 4 + int(length);
            quint32 code = 0;
            fields.Read(code);
            ++m_framesRead;
            if (m_answer)
                answers += m_answer(code, fields);
        }
        m_pending.remove(0, at);
        if (!answers.isEmpty())
            mp_socket->write(answers);
    }

    QTcpServer m_listener;
    std::unique_ptr<QTcpSocket> mp_socket;
    QByteArray m_pending;
    Answer m_answer;
    int m_framesRead = 0;
};

} // namespace bench
