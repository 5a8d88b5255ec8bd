#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

// A scripted stand-in for the central server, listening on 127.0.0.1 only.
// It frames and parses the server protocol, records every frame its clients
// send, in order, and answers as the test scripts it: logins accepted,
// refused or left unanswered; address requests answered from a table or from
// the connected clients, or left unanswered for chosen users; connection
// requests (18) and their failures (1001), private messages (22) and
// searches (26) relayed between clients; on demand,
// the presence of the connected clients (5 answered, 7 pushed to those that
// watch a user when it logs in or its connection ends). A test can push any
// frame or raw bytes, stall the reading, or close connections.
class FakeServer : public QObject {
    Q_OBJECT

public:
    // One frame a client sent: which connection, its code and the fields.
    struct Frame {
        int m_session;
        quint32 m_code;
        QByteArray m_fields;
    };
    enum class LoginPolicy { Accept, Refuse, Ignore };
    struct Address {
        quint32 m_ip = 0;
        qint32 m_port = 0;
        quint16 m_obfuscatedPort = 0;
    };

    explicit FakeServer(QObject* ip_parent = nullptr);
    ~FakeServer() override;

    // Starts listening on 127.0.0.1, on a free port unless one is given.
    bool Listen(quint16 i_port = 0);
    quint16 Port() const;
    // "127.0.0.1:<port>", the form of the server host override.
    QString HostAndPort() const;

    // Script.
    void AcceptLogins(bool i_supporter = false);
    void RefuseLogins(const QString& i_reason);
    void IgnoreLogins();
    void SetAddress(const QString& i_user, const Address& i_address);
    // Address requests (3) for the user are recorded and left unanswered.
    void IgnoreAddressRequests(const QString& i_user) { m_unansweredAddresses.insert(i_user); }
    // Sends the user's address (3) as an answer would, asked or not.
    void SendAddress(int i_session, const QString& i_user);
    // Answers watch requests (5) from the connected clients and tells the
    // watchers of a user when it logs in or its connection ends (7).
    void TrackPresence() { m_trackPresence = true; }
    // While stalled, nothing is read from any client (bytes wait in the socket).
    void SetStalled(bool i_stalled);
    // Called for every frame after it was recorded and answered.
    std::function<void(const Frame&)> m_onFrame;

    // Pushing.
    void Send(int i_session, quint32 i_code, const QByteArray& i_fields);
    void SendRaw(int i_session, const QByteArray& i_bytes);
    void Close(int i_session);
    void CloseAll();

    // Records.
    const QList<Frame>& Frames() const { return m_frames; }
    QList<Frame> FramesWithCode(quint32 i_code) const;
    QList<quint32> Codes() const;
    void ClearFrames() { m_frames.clear(); }
    // Sessions ever accepted, counting from 0; the newest is SessionCount() - 1.
    int SessionCount() const { return int(m_sessions.size()); }
    bool IsOpen(int i_session) const;
    QString SessionUser(int i_session) const;

    // Waiting, with the event loop running.
    bool WaitForSessions(int i_count, int i_timeoutMs = 5000);
    bool WaitForFrames(quint32 i_code, int i_count, int i_timeoutMs = 5000);
    bool WaitForFrameCount(int i_count, int i_timeoutMs = 5000);
    bool WaitForClosed(int i_session, int i_timeoutMs = 5000);

private:
    struct Session {
        QTcpSocket* mp_socket = nullptr;
        QByteArray m_buffer;
        QString m_user;
        quint32 m_listeningPort = 0;
        quint32 m_obfuscatedPort = 0;
        bool m_loggedIn = false;
        QSet<QString> m_watched;
    };

    void OnNewConnection();
    void ReadSession(int i_session);
    void Handle(const Frame& i_frame);
    void OnLogin(const Frame& i_frame);
    void OnWaitPort(const Frame& i_frame);
    void OnPeerAddress(const Frame& i_frame);
    void OnConnectToPeer(const Frame& i_frame);
    void OnCantConnectToPeer(const Frame& i_frame);
    void OnMessageUser(const Frame& i_frame);
    void OnFileSearch(const Frame& i_frame);
    void OnWatchUser(const Frame& i_frame);
    void OnSessionEnded(int i_session);
    // Status 7 of the user to every session that watches it.
    void TellWatchers(const QString& i_user, qint32 i_status);
    int FindSession(const QString& i_user) const;
    Address AddressOf(const QString& i_user) const;

    QTcpServer m_server;
    std::vector<std::unique_ptr<Session>> m_sessions;
    QList<Frame> m_frames;
    QHash<QString, Address> m_addresses;
    QSet<QString> m_unansweredAddresses;
    LoginPolicy m_loginPolicy = LoginPolicy::Accept;
    bool m_supporter = false;
    QString m_refusal;
    bool m_stalled = false;
    bool m_trackPresence = false;
    quint32 m_nextMessageId = 1;
};
