#pragma once

#include "RecordingPeerServerLink.h"
#include "peers/PeerMessenger.h"
#include "store/LogSink.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <limits>
#include <memory>

// Log lines of every area, as texts without the time stamp and indentation.
class PeerLogRecorder : public LogSink {
public:
    PeerLogRecorder();
    ~PeerLogRecorder() override;
    bool AppendLine(const QString& i_area, const QString& i_line) override;
    int Count(const QString& i_text) const { return int(m_texts.count(i_text)); }

    QStringList m_texts;

private:
    LogSink* mp_previous;
};

// Makes the messenger listen on two free loopback-reachable ports.
void ListenOnFreePorts(PeerMessenger& io_messenger);

// A fresh store with the settings, the user type and a peer messenger whose
// server requests are recorded; its signals are recorded as readable lines.
class PeerTestBed {
public:
    explicit PeerTestBed(const QString& i_ownUser = "me");
    ~PeerTestBed();
    PeerTestBed(const PeerTestBed&) = delete;
    PeerTestBed& operator=(const PeerTestBed&) = delete;

    // Listens on two free loopback-reachable ports through DataLoaded().
    void Listen();
    // Makes items of a socket in a role without any connection ("peer_socket" of a user, ...).
    Item AddPeerSocket(QTcpSocket* ip_socket, const QString& i_user, bool i_obfuscated = false);
    Item AddUninitializedSocket(QTcpSocket* ip_socket, bool i_obfuscated = false);
    // Lets queued calls, socket events and deferred deletes run for a while.
    static void Pump(int i_ms);

    PeerMessenger& Messenger() { return *mp_messenger; }
    RecordingPeerServerLink& Link() { return *mp_link; }

    QStringList m_signals;
    PeerLogRecorder m_log;
    // Sockets handed over by the messenger's signals, owned here.
    std::vector<std::unique_ptr<QTcpSocket>> m_handedOver;
    // Connect-back links stay wired to the messenger, which deletes one when
    // it closes; those still open when the bed goes are deleted here.
    std::vector<QPointer<QTcpSocket>> m_dnetLinks;
    // What the receiver of a file connection found right after the token.
    QByteArray m_bytesAfterToken;

private:
    void RecordSignals();

    RecordingPeerServerLink* mp_link;
    std::unique_ptr<PeerMessenger> mp_messenger;
};

// Bytes offered to the frame reader as a socket would, a given number at a time.
class BytesSource : public PeerByteSource {
public:
    explicit BytesSource(QByteArray i_bytes) : m_bytes(std::move(i_bytes)) {}
    qint64 Available() const override { return qMin<qint64>(m_bytes.size() - m_position, m_limit - m_position); }
    qint64 Read(char* op_bytes, qint64 i_max) override;
    // Offers bytes up to this offset only.
    void Limit(qint64 i_limit) { m_limit = i_limit; }
    qint64 Position() const { return m_position; }

private:
    QByteArray m_bytes;
    qint64 m_position = 0;
    qint64 m_limit = std::numeric_limits<qint64>::max();
};
