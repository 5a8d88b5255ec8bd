#include "Server.h"

#include "LoginMessage.h"
#include "ServerCodes.h"
#include "ServerEndpoint.h"
#include "ServerItems.h"
#include "store/Clock.h"
#include "store/DataSaver.h"
#include "store/Log.h"
#include "store/RandomSource.h"
#include "store/Settings.h"
#include "store/TimerManager.h"
#include "ui_services/ApplicationHost.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QtEndian>
#include <cstring>

Server* gp_server = nullptr;

namespace {

// A login attempt that has had no answer for this long is given up.
constexpr qint64 kAttemptTimeoutMs = 60 * 1000;
// Bytes taken from the socket at a time.
constexpr qint64 kReadChunk = 64 * 1024;
// What the socket buffers on its own before it stops reading.
constexpr qint64 kSocketBuffer = 256 * 1024;

// Tokens of indirect connection requests come from the system's
// cryptographically secure generator: whoever guesses a pending token can
// take over the connection that the other side opens for it.
class StrongRandomSource : public RandomSource {
public:
    quint32 Generate() override { return QRandomGenerator::system()->generate(); }
};

StrongRandomSource strongRandomSource;

} // namespace

Server::Server() : mp_tokenSource(&strongRandomSource)
{
    gp_server = this;
    qRegisterMetaType<time_t>("time_t");
    qRegisterMetaType<UserStats>("UserStats");
    m_socket.setReadBufferSize(kSocketBuffer);
    connect(&m_socket, &QTcpSocket::connected, this, &Server::OnConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &Server::OnSocketReadyToRead);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &Server::OnSocketError);
    connect(&m_socket, &QTcpSocket::disconnected, this, &Server::OnSocketClosed);
    connect(&m_frames, &SlicedQueue::Idle, this, &Server::ReceivedFramesHandled);
    TimerManager* timers = TimerManager::Obj();
    if (timers) {
        connect(timers->everyHalfMinute, &QTimer::timeout, this, &Server::AttemptReconnect);
        connect(timers->everyFiveMinutes, &QTimer::timeout, this, &Server::EveryFiveMinutes);
    }
    if (dataSaver)
        dataSaver->AddDataLoadedEventHandler(this);
}

Server::~Server()
{
    m_socket.disconnect(this);
    if (gp_server == this)
        gp_server = nullptr;
}

void Server::Connect()
{
    if (m_state != StateDisconnected)
        return;
    if (Settings::Key("username")["global_value"].IsNull())
        return;
    // A socket left closing by an earlier login must not delay this one; in
    // state 0 its notifications change nothing.
    m_socket.abort();
    m_state = StateConnecting;
    ++m_connectionSerial;
    m_assembler.Reset();
    m_endAwaitsReading = false;
    ClearFrames();
    m_attemptStartMs = Clock::Obj().CurrentMSecsSinceEpoch();
    emit Connecting();
    const ServerEndpoint endpoint = ServerEndpoint::Current();
    m_socket.connectToHost(endpoint.m_host, quint16(endpoint.m_port), QIODevice::ReadWrite);
    Log("server", 1, QString("Attempting connection on port %1").arg(endpoint.m_port), Item());
    if (Settings::IsYes("use_upnp"))
        emit UPnPDiscoveryRequested();
}

void Server::Disconnect()
{
    if (m_state != StateLoggedIn)
        return;
    // Ended before the receivers hear of it, so that a login they start is
    // not closed behind them.
    m_state = StateDisconnected;
    m_abruptlyDisconnected = false;
    m_endAwaitsReading = false;
    m_socket.close();
    OnDisconnected();
}

void Server::DataLoaded()
{
    if (d.GetType("global")->HasItem(Value("use_natpmp")).IsNull())
        Settings::Set("use_upnp", "yes");
}

void Server::SendMessage(MemStream& i_message, bool i_force)
{
    if (g_showIsOver)
        return;
    if (i_force ? m_state == StateDisconnected : m_state != StateLoggedIn)
        return;
    const int length = i_message.GetWriteIndex();
    QByteArray frame(4 + length, Qt::Uninitialized);
    qToLittleEndian(quint32(length), frame.data());
    memcpy(frame.data() + 4, i_message.GetBuffer(), size_t(length));
    m_socket.write(frame);
}

void Server::OnConnected()
{
    if (m_state != StateConnecting)
        return;
    SendLogin();
    m_abruptlyDisconnected = true;
}

void Server::SendLogin()
{
    // Only a key that was never stored takes the built-in login; a value the
    // user stored, or removed, stays as it is.
    Type* global = d.GetType("global");
    if (global->HasItem(Value("username")).IsNull())
        Settings::Set("username", Settings::Get("default_login_username"));
    if (global->HasItem(Value("password")).IsNull())
        Settings::Set("password", Settings::Get("default_login_password"));
    MemStream login = BuildLoginMessage(Settings::Get("username"), Settings::Get("password"));
    SendMessage(login, true);
}

void Server::OnSocketError(QAbstractSocket::SocketError)
{
    OnSocketClosed();
}

// Frames that arrived before the loss are handled first, as they would have
// been had they been handled on arrival: those still in the socket's buffer
// too, which the bound on the waiting frames may have left unread.
void Server::OnSocketClosed()
{
    m_endAwaitsReading = true;
    OnSocketReadyToRead();
}

// Queues the loss once the socket holds no byte that arrived before the end.
void Server::QueueLossOnceRead()
{
    if (!m_endAwaitsReading || m_socket.bytesAvailable() > 0)
        return;
    m_endAwaitsReading = false;
    AfterPendingFrames([this] { OnConnectionLost(); });
}

void Server::OnConnectionLost()
{
    if (m_state == StateConnecting) {
        // Ended first, so that the one failure is reported once and a
        // receiver's new attempt is left alone.
        m_state = StateDisconnected;
        ClearFrames();
        emit ConnectionFailed("socket error");
    } else if (m_state == StateLoggedIn) {
        OnDisconnected();
    }
}

void Server::OnDisconnected()
{
    m_state = StateDisconnected;
    ClearFrames();
    emit Disconnected();
    ServerItems::Flag("is_online").Disconnect("user");
}

void Server::DropConnection()
{
    // abort() reports nothing for a socket still connecting, and may report
    // the loss of a connected one; the loss path runs once either way.
    const quint64 attempt = m_connectionSerial;
    m_socket.abort();
    // Unless abort() reported the loss already and a receiver started anew.
    if (attempt == m_connectionSerial)
        OnConnectionLost();
}

// Runs i_work at once when no frame waits, else behind the waiting frames,
// unless a new connection has started by then.
void Server::AfterPendingFrames(std::function<void()> i_work)
{
    if (m_frames.IsIdle()) {
        i_work();
        return;
    }
    const quint64 connection = m_connectionSerial;
    m_frames.Enqueue([this, connection, work = std::move(i_work)] {
        if (connection == m_connectionSerial)
            work();
        return true;
    });
}

// Takes the bytes the socket holds and queues the frames they complete; none
// is handled here, so a burst costs this call only the copying. Reading stops
// while the queue is full and goes on as its frames are handled; an end of
// the connection that came meanwhile is queued after the last of them.
void Server::OnSocketReadyToRead()
{
    while (m_queuedMemory < kMaxQueuedMemory && m_socket.bytesAvailable() > 0) {
        const QByteArray chunk = m_socket.read(kReadChunk);
        if (chunk.isEmpty())
            break;
        ProcessReceivedBytes(chunk.constData(), chunk.size());
    }
    QueueLossOnceRead();
}

// A length out of bounds means the stream cannot be followed: the frames before
// it are still handled, then the connection ends as if it was lost.
void Server::ProcessReceivedBytes(const char* ip_data, qint64 i_length)
{
    while (i_length > 0) {
        switch (m_assembler.Take(ip_data, i_length)) {
        case ServerFrameAssembler::Step::NeedMore:
            return;
        case ServerFrameAssembler::Step::BadLength:
            Log("server", 1, "The server sent a frame of impossible length; closing the connection", Item());
            DropAfterPendingFrames();
            return;
        case ServerFrameAssembler::Step::FrameReady:
            QueueFrame();
            break;
        }
    }
}

// abort() may report the loss itself, and a receiver of that report may start
// a new connection, which is then left alone.
void Server::DropAfterPendingFrames()
{
    const quint64 connection = m_connectionSerial;
    m_assembler.Reset();
    m_socket.abort();
    if (connection == m_connectionSerial)
        AfterPendingFrames([this] { OnConnectionLost(); });
}

// The frame is copied out of the assembler, which goes on with the next one,
// into a buffer of its exact size, and counted with what its step holds.
void Server::QueueFrame()
{
    const MemStream& assembled = m_assembler.Frame();
    const int length = assembled.GetWriteIndex();
    MemStream frame(length);
    memcpy(frame.GetWriteBuffer(), assembled.GetBuffer(), size_t(length));
    frame.AdvanceWriteIndex(length);
    m_assembler.Reset();
    const quint64 connection = m_connectionSerial;
    const qint64 memory = frame.GetBufferCapacity() + kWaitingFrameOverhead;
    m_queuedMemory += memory;
    m_frames.Enqueue([this, connection, frame, memory, rest = SlicedQueue::Step()]() mutable {
        if (connection != m_connectionSerial)
            return true;
        if (rest)
            return rest();
        m_queuedMemory -= memory;
        rest = DispatchFrame(frame);
        if (connection == m_connectionSerial && m_queuedMemory < kMaxQueuedMemory)
            OnSocketReadyToRead();
        return !rest;
    });
}

void Server::ClearFrames()
{
    m_frames.Clear();
    m_queuedMemory = 0;
}

SlicedQueue::Step Server::DispatchFrame(MemStream& io_frame)
{
    quint32 code = 0;
    io_frame.Read(code);
    return HandleMessage(int(code), io_frame);
}

bool Server::AttemptTimedOut() const
{
    return m_state == StateConnecting &&
           Clock::Obj().CurrentMSecsSinceEpoch() - m_attemptStartMs >= kAttemptTimeoutMs;
}

void Server::AttemptReconnect()
{
    if (AttemptTimedOut()) {
        DropConnection();
        return;
    }
    if (m_abruptlyDisconnected)
        Connect();
}

void Server::EveryFiveMinutes()
{
    Send(ServerCode::SM_HEARTBEAT);
}
