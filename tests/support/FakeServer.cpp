/*
 * Runs a small message server whose clients are numbered sessions: sockets feed ReadSession, which
 * cuts the byte stream into frames, records each one and passes it to Handle, and the handler for
 * its code replies or relays through Send. An entry in m_sessions stays after its connection ends,
 * so an index keeps meaning the same client. m_loggedIn decides whether a name can be found for
 * addresses and relays. Handlers read the script when a frame is handled, so set it before the
 * frames it should affect arrive.
 */
#include "FakeServer.h"

#include "Wire.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

namespace {

// Frames longer than this close the connection, as the real server would.
constexpr quint32 kMaxFrameLength = 0xA00000;
constexpr quint32 kLoopback = 0x7F000001;
constexpr qint32 kOffline = 0;
constexpr qint32 kOnline = 2;

} // namespace

FakeServer::FakeServer(QObject* ip_parent) : QObject(ip_parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeServer::OnNewConnection);
}

// m_server is destroyed after m_sessions and takes its sockets with it. A socket closing then
// could emit disconnected and call OnSessionEnded on sessions that are gone, so the connections
// are cut first.
FakeServer::~FakeServer()
{
    for (auto& session : m_sessions) {
        if (session->mp_socket)
            session->mp_socket->disconnect(this);
    }
}

bool FakeServer::Listen(quint16 i_port)
{
    return m_server.listen(QHostAddress::LocalHost, i_port);
}

quint16 FakeServer::Port() const
{
    return m_server.serverPort();
}

QString FakeServer::HostAndPort() const
{
    return QString("127.0.0.1:%1").arg(Port());
}

void FakeServer::AcceptLogins(bool i_supporter)
{
    m_loginPolicy = LoginPolicy::Accept;
    m_supporter = i_supporter;
}

void FakeServer::RefuseLogins(const QString& i_reason)
{
    m_loginPolicy = LoginPolicy::Refuse;
    m_refusal = i_reason;
}

void FakeServer::IgnoreLogins()
{
    m_loginPolicy = LoginPolicy::Ignore;
}

void FakeServer::SetAddress(const QString& i_user, const Address& i_address)
{
    m_addresses[i_user] = i_address;
}

void FakeServer::SetStalled(bool i_stalled)
{
    // The flag must change first, because ReadSession returns at once while it is set. Bytes that
    // arrived during the stall may raise no new readyRead, so every session is read here.
    m_stalled = i_stalled;
    if (!m_stalled) {
        for (int session = 0; session < SessionCount(); ++session)
            ReadSession(session);
    }
}

void FakeServer::Send(int i_session, quint32 i_code, const QByteArray& i_fields)
{
    SendRaw(i_session, Wire::ServerFrame(i_code, i_fields));
}

void FakeServer::SendRaw(int i_session, const QByteArray& i_bytes)
{
    // Bytes for an unknown or closed session are dropped silently, so relays and watcher notices
    // need no check of their own.
    if (IsOpen(i_session)) {
        m_sessions[size_t(i_session)]->mp_socket->write(i_bytes);
        m_sessions[size_t(i_session)]->mp_socket->flush();
    }
}

void FakeServer::Close(int i_session)
{
    // Lets pending writes go out before closing, unlike the abort in ReadSession.
    if (IsOpen(i_session))
        m_sessions[size_t(i_session)]->mp_socket->disconnectFromHost();
}

void FakeServer::CloseAll()
{
    for (int session = 0; session < SessionCount(); ++session)
        Close(session);
}

QList<FakeServer::Frame> FakeServer::FramesWithCode(quint32 i_code) const
{
    QList<Frame> frames;
    for (const Frame& frame : m_frames) {
        if (frame.m_code == i_code)
            frames << frame;
    }
    return frames;
}

QList<quint32> FakeServer::Codes() const
{
    QList<quint32> codes;
    for (const Frame& frame : m_frames)
        codes << frame.m_code;
    return codes;
}

bool FakeServer::IsOpen(int i_session) const
{
    if (i_session < 0 || i_session >= SessionCount())
        return false;
    const QTcpSocket* socket = m_sessions[size_t(i_session)]->mp_socket;
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

QString FakeServer::SessionUser(int i_session) const
{
    return i_session >= 0 && i_session < SessionCount() ? m_sessions[size_t(i_session)]->m_user : QString();
}

bool FakeServer::WaitForSessions(int i_count, int i_timeoutMs)
{
    return QTest::qWaitFor([&] { return SessionCount() >= i_count; }, i_timeoutMs);
}

bool FakeServer::WaitForFrames(quint32 i_code, int i_count, int i_timeoutMs)
{
    // Frames recorded before the call count too, so call ClearFrames first to wait for new ones.
    return QTest::qWaitFor([&] { return FramesWithCode(i_code).size() >= i_count; }, i_timeoutMs);
}

bool FakeServer::WaitForFrameCount(int i_count, int i_timeoutMs)
{
    return QTest::qWaitFor([&] { return m_frames.size() >= i_count; }, i_timeoutMs);
}

bool FakeServer::WaitForClosed(int i_session, int i_timeoutMs)
{
    return QTest::qWaitFor([&] { return !IsOpen(i_session); }, i_timeoutMs);
}

void FakeServer::OnNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // The handlers hold an index rather than a pointer; entries are appended and not removed,
        // so it stays valid. The session is stored before connecting, since both handlers look it
        // up.
        const int index = SessionCount();
        auto session = std::make_unique<Session>();
        session->mp_socket = socket;
        m_sessions.push_back(std::move(session));
        connect(socket, &QTcpSocket::readyRead, this, [this, index] { ReadSession(index); });
        connect(socket, &QTcpSocket::disconnected, this, [this, index] { OnSessionEnded(index); });
    }
}

void FakeServer::ReadSession(int i_session)
{
    // Each Session is held by pointer, so this reference survives m_sessions growing while a frame
    // callback runs the event loop.
    Session& session = *m_sessions[size_t(i_session)];
    if (m_stalled || !session.mp_socket)
        return;
    session.m_buffer.append(session.mp_socket->readAll());
    while (session.m_buffer.size() >= 4) {
        // The length counts the 4-byte code and the fields but not itself. With 10 bytes of fields
        // it is 14: the whole frame takes 18 bytes and the fields start at offset 8. A length
        // under 4 leaves no room for a code.
        const quint32 length = qFromLittleEndian<quint32>(session.m_buffer.constData());
        if (length < 4 || length > kMaxFrameLength) {
            session.mp_socket->abort();
            return;
        }
        if (quint32(session.m_buffer.size()) < 4 + length)
            return;
        const quint32 code = qFromLittleEndian<quint32>(session.m_buffer.constData() + 4);
        const Frame frame{i_session, code, session.m_buffer.mid(8, int(length) - 4)};
        // Removed before handling, so a nested read started from m_onFrame does not see this frame
        // again.
        session.m_buffer.remove(0, int(4 + length));
        m_frames << frame;
        Handle(frame);
        if (m_onFrame)
            m_onFrame(frame);
    }
}

void FakeServer::Handle(const Frame& i_frame)
{
    switch (i_frame.m_code) {
    case 1: OnLogin(i_frame); break;
    case 2: OnWaitPort(i_frame); break;
    case 3: OnPeerAddress(i_frame); break;
    case 5: OnWatchUser(i_frame); break;
    case 18: OnConnectToPeer(i_frame); break;
    case 22: OnMessageUser(i_frame); break;
    case 26: OnFileSearch(i_frame); break;
    case 1001: OnCantConnectToPeer(i_frame); break;
    default: break;
    }
}

void FakeServer::OnLogin(const Frame& i_frame)
{
    Session& session = *m_sessions[size_t(i_frame.m_session)];
    // The name is kept whatever the policy, so SessionUser also works for refused and ignored
    // logins.
    session.m_user = WireReader(i_frame.m_fields).Str();
    if (m_loginPolicy == LoginPolicy::Refuse) {
        Send(i_frame.m_session, 1, Wire().U8(0).Str(m_refusal));
    } else if (m_loginPolicy == LoginPolicy::Accept) {
        session.m_loggedIn = true;
        Send(i_frame.m_session, 1, Wire().U8(1).Str("Welcome").U32(kLoopback).Str("").U8(m_supporter ? 1 : 0));
        TellWatchers(session.m_user, kOnline);
    }
}

void FakeServer::OnWaitPort(const Frame& i_frame)
{
    WireReader reader(i_frame.m_fields);
    Session& session = *m_sessions[size_t(i_frame.m_session)];
    session.m_listeningPort = reader.U32();
    // Skips the number between the two ports.
    reader.U32();
    session.m_obfuscatedPort = reader.U32();
}

int FakeServer::FindSession(const QString& i_user) const
{
    // Newest first: when a user logs in again before the old connection has ended, requests go to
    // the new one.
    for (int index = SessionCount() - 1; index >= 0; --index) {
        if (m_sessions[size_t(index)]->m_loggedIn && m_sessions[size_t(index)]->m_user == i_user)
            return index;
    }
    return -1;
}

FakeServer::Address FakeServer::AddressOf(const QString& i_user) const
{
    // A scripted address wins over a live session. With neither, the address and both ports stay
    // 0.
    if (m_addresses.contains(i_user))
        return m_addresses.value(i_user);
    Address address;
    const int index = FindSession(i_user);
    if (index >= 0) {
        address.m_ip = kLoopback;
        address.m_port = qint32(m_sessions[size_t(index)]->m_listeningPort);
        address.m_obfuscatedPort = quint16(m_sessions[size_t(index)]->m_obfuscatedPort);
    }
    return address;
}

void FakeServer::OnPeerAddress(const Frame& i_frame)
{
    const QString user = WireReader(i_frame.m_fields).Str();
    if (!m_unansweredAddresses.contains(user))
        SendAddress(i_frame.m_session, user);
}

void FakeServer::SendAddress(int i_session, const QString& i_user)
{
    const Address address = AddressOf(i_user);
    const qint32 obfuscation = address.m_obfuscatedPort != 0 ? 1 : 0;
    Send(i_session, 3,
         Wire().Str(i_user).U32(address.m_ip).I32(address.m_port).I32(obfuscation).U16(address.m_obfuscatedPort));
}

void FakeServer::OnConnectToPeer(const Frame& i_frame)
{
    WireReader reader(i_frame.m_fields);
    const quint32 token = reader.U32();
    const QString user = reader.Str();
    const QString kind = reader.Str();
    const int target = FindSession(user);
    // With nobody to relay to, the requester gets its own token back as a failure.
    if (target < 0) {
        Send(i_frame.m_session, 1001, Wire().U32(token));
        return;
    }
    // The relay swaps the roles: if A asks for B with token 7, B receives A's name and address
    // with token 7, so it can connect back.
    const QString requester = m_sessions[size_t(i_frame.m_session)]->m_user;
    const Address address = AddressOf(requester);
    Wire relay;
    relay.Str(requester).Str(kind).U32(address.m_ip).I32(address.m_port).U32(token).U8(0);
    if (address.m_obfuscatedPort != 0)
        relay.I32(1).I32(address.m_obfuscatedPort);
    else
        relay.I32(0);
    Send(target, 18, relay);
}

void FakeServer::OnCantConnectToPeer(const Frame& i_frame)
{
    WireReader reader(i_frame.m_fields);
    const quint32 token = reader.U32();
    const int target = FindSession(reader.Str());
    // The token goes to the named user without the name; if that user is not logged in, the report
    // is dropped.
    if (target >= 0)
        Send(target, 1001, Wire().U32(token));
}

void FakeServer::OnMessageUser(const Frame& i_frame)
{
    WireReader reader(i_frame.m_fields);
    const QString user = reader.Str();
    const QString text = reader.Str();
    const int target = FindSession(user);
    if (target >= 0) {
        const QString sender = m_sessions[size_t(i_frame.m_session)]->m_user;
        // Delivery is what uses up an id: a message to an absent user is dropped, and the next
        // delivered one gets the unspent id.
        Send(target, 22, Wire().U32(m_nextMessageId++).U32(1386000000).Str(sender).Str(text).U8(0));
    }
}

void FakeServer::OnFileSearch(const Frame& i_frame)
{
    WireReader reader(i_frame.m_fields);
    const quint32 token = reader.U32();
    const QString text = reader.Str();
    const QString sender = m_sessions[size_t(i_frame.m_session)]->m_user;
    for (int index = 0; index < SessionCount(); ++index) {
        if (index != i_frame.m_session && m_sessions[size_t(index)]->m_loggedIn)
            Send(index, 26, Wire().Str(sender).U32(token).Str(text));
    }
}

void FakeServer::OnWatchUser(const Frame& i_frame)
{
    // Without presence tracking the watch is not remembered either, so a later TrackPresence does
    // not pick it up.
    if (!m_trackPresence)
        return;
    const QString user = WireReader(i_frame.m_fields).Str();
    m_sessions[size_t(i_frame.m_session)]->m_watched.insert(user);
    const qint32 status = FindSession(user) >= 0 ? kOnline : kOffline;
    Send(i_frame.m_session, 5, Wire().Str(user).U8(1).I32(status).Stats(0, 0).Str("NZ"));
}

void FakeServer::OnSessionEnded(int i_session)
{
    Session& session = *m_sessions[size_t(i_session)];
    const bool wasLoggedIn = session.m_loggedIn;
    // Cleared before the search so that FindSession cannot return this session. If the same user
    // is still logged in on another connection, the watchers hear nothing.
    session.m_loggedIn = false;
    if (wasLoggedIn && FindSession(session.m_user) < 0)
        TellWatchers(session.m_user, kOffline);
}

void FakeServer::TellWatchers(const QString& i_user, qint32 i_status)
{
    if (!m_trackPresence)
        return;
    for (int index = 0; index < SessionCount(); ++index) {
        // Ended sessions keep their watch sets; Send drops what is meant for them.
        if (m_sessions[size_t(index)]->m_watched.contains(i_user))
            Send(index, 7, Wire().Str(i_user).I32(i_status).U8(0));
    }
}
