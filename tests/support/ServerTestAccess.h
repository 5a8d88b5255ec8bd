#pragma once

#include <QByteArray>
#include <QtGlobal>

class RandomSource;
class Server;

// Reaches into a Server for tests that drive its frame assembly and
// dispatcher without a socket.
class ServerTestAccess {
public:
    static int State(const Server& i_server);
    static void SetState(Server& io_server, int i_state);
    // Feeds received bytes as if the socket had delivered them, and handles
    // the frames they complete before returning.
    static void Receive(Server& io_server, const QByteArray& i_bytes);
    // Handles every received frame that waits for its turn, now.
    static void HandleQueuedFrames(Server& io_server);
    // The memory that the received frames waiting for their turn hold, as
    // the server counts it, its bound, and what each frame is charged beside
    // its bytes.
    static qint64 QueuedMemory(const Server& i_server);
    static qint64 MaxQueuedMemory();
    static qint64 WaitingFrameOverhead();
    // The steps that wait in the frame queue: one per frame in a burst.
    static qint64 WaitingSteps(const Server& i_server);
    // Dispatches one message body (code first) as a complete frame, and does
    // all its work before returning, even what it leaves for later turns.
    static void Dispatch(Server& io_server, const QByteArray& i_body);
    static void SetTokenSource(Server& io_server, RandomSource* ip_source);
};

// Prepares the global store as the main window does before a Server exists:
// empties it, declares the settings types and the server's schema, and the
// types that the dispatcher writes but other components own.
void PrepareServerStore();
// The types of the shared-files component and the peer network that the
// server's requests and handlers write.
void DeclareStandInTypes();
