/*
 * Drives a Server's message handling by hand and prepares the global store that it writes to.
 * Receive takes the full path, from raw bytes through frame assembly to the frame queue, which it
 * drains. Dispatch goes past both and calls the handler directly with one body.
 */
#include "ServerTestAccess.h"

#include "server/Server.h"
#include "store/Settings.h"

#include <QCoreApplication>

int ServerTestAccess::State(const Server& i_server)
{
    return i_server.m_state;
}

void ServerTestAccess::SetState(Server& io_server, int i_state)
{
    // Only the field changes; nothing is connected, closed or announced.
    io_server.m_state = i_state;
}

void ServerTestAccess::Receive(Server& io_server, const QByteArray& i_bytes)
{
    io_server.ProcessReceivedBytes(i_bytes.constData(), i_bytes.size());
    HandleQueuedFrames(io_server);
}

void ServerTestAccess::HandleQueuedFrames(Server& io_server)
{
    // The queue's steps arrive as queued calls, so delivering just those runs them without a turn
    // of the event loop. The loop repeats because a step can post the next one, and ends once the
    // queue is idle.
    while (!io_server.m_frames.IsIdle())
        QCoreApplication::sendPostedEvents(&io_server.m_frames, QEvent::MetaCall);
}

qint64 ServerTestAccess::QueuedMemory(const Server& i_server)
{
    return i_server.m_queuedMemory;
}

qint64 ServerTestAccess::MaxQueuedMemory()
{
    return Server::kMaxQueuedMemory;
}

qint64 ServerTestAccess::WaitingFrameOverhead()
{
    return Server::kWaitingFrameOverhead;
}

qint64 ServerTestAccess::WaitingSteps(const Server& i_server)
{
    return qint64(i_server.m_frames.PendingSteps());
}

void ServerTestAccess::Dispatch(Server& io_server, const QByteArray& i_body)
{
    MemStream body;
    body.WriteBuffer(i_body.constData(), static_cast<unsigned long>(i_body.size()));
    quint32 code = 0;
    // Reading the code moves the stream on, so the handler starts at the message's fields.
    body.Read(code);
    const SlicedQueue::Step rest = io_server.HandleMessage(int(code), body);
    // An empty step means that the handler finished at once; otherwise the step is called again
    // until it returns true.
    while (rest && !rest()) {
    }
}

void ServerTestAccess::SetTokenSource(Server& io_server, RandomSource* ip_source)
{
    io_server.mp_tokenSource = ip_source;
}

void DeclareStandInTypes()
{
    Type* request = d.NewType("search_request", Secondary, false, false);
    Type* text = d.NewType("search_request_text", Primary, false, true);
    Type* wish = d.NewType("wish_list_item", Primary, false, true);
    Type* correlation = d.NewType("search_correlation", Secondary, true, true);
    Type* correlationText = d.NewType("correlation_text", Tertiary, false, true);
    Type* rank = d.NewType("correlation_rank", Tertiary, false, true);
    request->RelateToType(text, Many, One, false);
    request->RelateToType(wish, Many, One, false);
    text->RelateToType(correlation, One, Many, false);
    correlation->RelateToType(correlationText, Many, One, false);
    correlation->RelateToType(rank, Many, One, false);

    Type* peerRequest = d.NewType("peer_connection_request", Secondary, true, true);
    Type* id = d.NewType("peer_connection_request_id", Tertiary, false, true);
    Type* kind = d.NewType("peer_connection_type", Tertiary, false, true);
    peerRequest->RelateToType(id, Many, One, false);
    peerRequest->RelateToType(kind, Many, One, false);
    // The user type is looked up here, not made, so it must be declared already; that is why
    // PrepareServerStore calls this function last.
    peerRequest->RelateToType(d.GetType("user"), Many, One, false);
}

void PrepareServerStore()
{
    // Emptying the store first lets each test declare the types anew.
    d.Reset();
    Settings::DeclareTypes();
    Server::CreateData();
    DeclareStandInTypes();
}
