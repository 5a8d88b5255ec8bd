/*
 * Runs the upper side of the tree, from proposed users through candidates to one parent and its
 * loss. Each accepted link starts as a candidate whose level and leader are only noted; the first
 * candidate to deliver a complete search is adopted, its notes become the client's own state, and
 * the other candidates are dropped. After that the parent's messages update the state, the server
 * is told and the children are served. HandleMessage is the common entry for the parent,
 * candidates and the server's relay, and a link ends through LinkClosed or DiscardSocket. The
 * parent variables and the candidate items decide what a socket counts as.
 */
#include "DNetManager.h"

#include "DNetItems.h"
#include "PeerCodes.h"
#include "PeerMessenger.h"
#include "server/Server.h"
#include "store/Clock.h"

#include <QTcpSocket>
#include <limits>

using namespace DNetItems;

void DNetManager::OnDNetPossibleParents(DNetParentList& i_parents)
{
    if (HasVariable(kParentUser)) {
        LogDNet(1, "Received possible parents list, but already have a parent. Not processing.");
        return;
    }
    LogDNet(1, QString("Received possible parents list, %1 entries").arg(i_parents.size()));
    const Item attempted = d.GetType("attempted_dnet_connection")->GetGlobalNullItem();
    for (const auto& entry : i_parents) {
        const QString& name = entry.first;
        const Item user = User(name);
        if (user.IsConnected(attempted)) {
            LogDNet(2, QString("Already attempted parent connection to %1, skipping").arg(name));
            continue;
        }
        LogDNet(2, QString("Attempting parent connection to %1").arg(name));
        if (mp_messenger)
            mp_messenger->SetUserAddress(name, entry.second.m_address, entry.second.m_port);
        // The mark is set before the request goes out, so a user named twice in one list is asked
        // only once.
        user.Connect(attempted);
        if (mp_messenger)
            mp_messenger->RequestDNetConnection(name);
    }
}

// A link to a possible parent is open. When both ways of one attempt succeed,
// the second link is closed rather than kept as a second candidate.
void DNetManager::OnDNetConnectionAccepted(QString i_user, QTcpSocket* ip_socket)
{
    LogDNet(1, QString("Parent connection to user %1 accepted").arg(i_user));
    if (HasVariable(kParentUser)) {
        LogDNet(2, "Rejecting, already have parent");
        DiscardSocket(ip_socket);
        return;
    }
    const Item user = User(i_user);
    if (user.IsConnected("dnet_parent_candidate")) {
        LogDNet(2, "Already have a candidate connection to this user, closing the new one");
        DiscardSocket(ip_socket);
        return;
    }
    LogDNet(2, "Adding as possible parent candidate");
    // The item has to be there before anything is read, because FindSource discards a socket that
    // is neither candidate nor parent.
    d.GetType("dnet_parent_candidate")->GetItem(Value(ip_socket)).Connect(user);
    WireLink(ip_socket);
    ReadPendingLater(ip_socket, &DNetManager::HandleMessage, &DNetManager::CloseLink);
}

void DNetManager::OnDNetMessage(MemStream& i_message)
{
    HandleMessage(nullptr, i_message);
}

void DNetManager::OnSocketReadyToRead()
{
    if (QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender()))
        ReadFrames(socket, &DNetManager::HandleMessage, &DNetManager::CloseLink);
}

void DNetManager::HandleMessage(QTcpSocket* ip_socket, MemStream& io_message)
{
    // The position of the code byte is kept because a message passed on to the children must
    // include it.
    const int start = io_message.GetReadIndex();
    quint8 code = 0;
    if (!io_message.Read(code)) {
        LogDNet(1, "Error reading message code, closing parent/candidate connection");
        if (ip_socket)
            CloseLink(ip_socket);
        return;
    }
    Source source = Source::Server;
    if (!FindSource(ip_socket, source))
        return;
    // A code that is not handled leaves this true, so the message is ignored and the link stays
    // open. A handler returns false for a message it could not read, or a level it cannot accept,
    // and that closes the link.
    bool complete = true;
    if (code == DNET_LEVEL)
        complete = HandleLevel(ip_socket, source, io_message);
    else if (code == DNET_GROUP_LEADER)
        complete = HandleLeader(ip_socket, source, io_message, start);
    else if (code == DNET_SEARCH)
        complete = HandleSearch(ip_socket, source, io_message, start);
    if (!complete && ip_socket)
        CloseLink(ip_socket);
}

// The parent's socket while a parent is set, else a candidate's; any other
// socket is dropped without a word.
bool DNetManager::FindSource(QTcpSocket* ip_socket, Source& o_source)
{
    if (!ip_socket) {
        o_source = Source::Server;
        return true;
    }
    // Once a parent is set, candidate items no longer count, so a late message from another
    // candidate ends that link.
    if (HasVariable(kParentUser)) {
        if (Names(VariableValue(kParentSocket), ip_socket)) {
            o_source = Source::Parent;
            return true;
        }
    } else if (SocketItem("dnet_parent_candidate", ip_socket).IsNotNull()) {
        o_source = Source::Candidate;
        return true;
    }
    DiscardSocket(ip_socket);
    return false;
}

// The own level is the sender's plus one; -1 means none.
bool DNetManager::HandleLevel(QTcpSocket* ip_socket, Source i_source, MemStream& io_message)
{
    qint32 level = 0;
    // The largest value is refused because one more would not fit the 32-bit level sent on.
    if (!io_message.Read(level) || level == std::numeric_limits<qint32>::max())
        return false;
    const qint64 own = HasVariable(kLevel) ? Variable(kLevel).toLongLong() : -1;
    const qint64 next = level == -1 ? -1 : qint64(level) + 1;
    // A candidate's level is stored already raised by one, so Adopt can take it over unchanged.
    if (i_source == Source::Candidate && next != -1)
        SocketItem("dnet_parent_candidate", ip_socket).Connect(d.GetType("dnet_candidate_level")->GetItem(Value(next)));
    // Only the parent moves the own level, and a repeated value is not announced again.
    if (i_source != Source::Parent || next == own)
        return true;
    LogDNet(1, QString("Received level from parent, updating to %1").arg(next));
    if (next == -1)
        ClearVariable(kLevel);
    else
        SetVariable(kLevel, Value(next));
    m_server.SendDNetLevel(int(next));
    // The children get the own level rather than the parent's bytes. If the parent sends 3, the
    // own level is 4, the children are told 4, and a child that counts the same way arrives at 5.
    SendMessageToChildren(LevelMessage(next), 0);
    return true;
}

bool DNetManager::HandleLeader(QTcpSocket* ip_socket, Source i_source, MemStream& io_message, int i_start)
{
    QString leader;
    if (!io_message.Read(leader))
        return false;
    if (i_source == Source::Candidate) {
        SocketItem("dnet_parent_candidate", ip_socket).Connect(d.GetType("dnet_candidate_leader")->GetItem(Value(leader)));
    } else if (i_source == Source::Parent && leader != Variable(kGroupLeader)) {
        LogDNet(1, QString("Received group leader from parent, updating to %1").arg(leader));
        SetVariable(kGroupLeader, Value(leader));
        m_server.SendDNetGroupLeader(leader);
        // The leader is the same for the whole branch, so the message goes on as it came, from its
        // code byte.
        SendMessageToChildren(io_message, i_start);
    }
    return true;
}

// The frame for the children is cut before anyone else sees the message, so
// that nothing done in answer to it can touch the shared receive buffer first.
bool DNetManager::HandleSearch(QTcpSocket* ip_socket, Source i_source, MemStream& io_message, int i_start)
{
    quint32 inner = 0;
    if (!io_message.Read(inner))
        return false;
    // Other inner codes are passed on without being read further. They neither lead to adoption
    // nor count as a sign of life from the parent.
    if (inner != PM_INDIRECT_FILE_SEARCH_REQUEST) {
        SendMessageToChildren(io_message, i_start);
        return true;
    }
    QString user;
    quint32 token = 0;
    QString text;
    if (!io_message.Read(user) || !io_message.Read(token) || !io_message.Read(text))
        return false;
    const QByteArray frame = Frame(io_message, i_start);
    emit DNetSearchRequest(user, token, text);
    // The time is set before adoption, so a new parent starts with a fresh silence period.
    m_lastSearchTime = Clock::Obj().CurrentDateTime();
    // Receivers of the signal may run code that ends this link, so the candidate is looked up
    // again before it is adopted.
    if (i_source == Source::Candidate && SocketItem("dnet_parent_candidate", ip_socket).IsNotNull())
        Adopt(ip_socket);
    // The search goes out after adoption, so the children hear the new level and leader before the
    // first search from that parent.
    WriteFrameToChildren(frame);
    return true;
}

void DNetManager::Adopt(QTcpSocket* ip_socket)
{
    const Item candidate = SocketItem("dnet_parent_candidate", ip_socket);
    // What is needed from the candidate is read here, before DropCandidates removes its item.
    const QString user = candidate["user"].AsString();
    const Item level = candidate["dnet_candidate_level"];
    const Item leaderItem = candidate["dnet_candidate_leader"];
    const QString leader = leaderItem.IsNull() ? QString() : leaderItem.AsString();
    // From here on FindSource accepts only the parent's socket, and new proposals and links are
    // turned away.
    SetVariable(kParentUser, Value(user));
    SetVariable(kParentSocket, Value(ip_socket));
    LogDNet(1, QString("Received first search request from parent candidate %1, adopting as parent.").arg(user));
    // A candidate that reported no level leaves the own level as it was, and neither server nor
    // children are sent one.
    if (level.IsNotNull()) {
        const qint64 value = level.AsInt64();
        LogDNet(2, QString("Level recorded as %1.").arg(value));
        SetVariable(kLevel, Value(value));
        m_server.SendDNetLevel(int(value));
        SendMessageToChildren(LevelMessage(value), 0);
    }
    LogDNet(2, QString("Group leader recorded as %1.").arg(leader));
    // If the candidate named no leader, an empty name is stored and announced.
    SetVariable(kGroupLeader, Value(leader));
    m_server.SendDNetGroupLeader(leader);
    SendMessageToChildren(LeaderMessage(leader), 0);
    DropCandidates(ip_socket);
    m_server.SendDNetHasParent(true);
}

void DNetManager::DropCandidates(QTcpSocket* ip_kept)
{
    for (const Item& candidate : g("dnet_parent_candidate")) {
        QTcpSocket* socket = SocketOf(candidate);
        candidate.Remove();
        // The adopted socket loses its candidate item too, but stays open with its signals
        // connected and is known from now on by the parent variable.
        if (socket != ip_kept)
            DiscardSocket(socket);
    }
}

void DNetManager::EveryHalfMinute()
{
    const Item parentSocket = VariableValue(kParentSocket);
    if (parentSocket.IsNull())
        return;
    const QDateTime now = Clock::Obj().CurrentDateTime();
    // Exactly 60 seconds of silence is still accepted. With a check about every 30 seconds, a
    // parent last heard at 0 can pass at 60 and be closed at 90.
    if (m_lastSearchTime.isValid() && m_lastSearchTime.secsTo(now) <= kParentSilenceSecs)
        return;
    LogDNet(1, "More than a minute elapsed without hearing from parent, closing connection.");
    CloseLink(SocketOf(parentSocket));
}

void DNetManager::WireLink(QTcpSocket* ip_socket)
{
    connect(ip_socket, &QTcpSocket::readyRead, this, &DNetManager::OnSocketReadyToRead);
    connect(ip_socket, &QAbstractSocket::errorOccurred, this, &DNetManager::OnSocketError);
    connect(ip_socket, &QTcpSocket::disconnected, this, &DNetManager::OnSocketClosed);
}

void DNetManager::OnSocketError(QAbstractSocket::SocketError)
{
    if (QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender()))
        LinkClosed(socket);
}

void DNetManager::OnSocketClosed()
{
    if (QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender()))
        LinkClosed(socket);
}

// Closes a parent or candidate link now and runs its closing steps.
void DNetManager::CloseLink(QTcpSocket* ip_socket)
{
    // The signals are cut before the abort, which would otherwise emit disconnected and run the
    // closing steps a second time.
    ip_socket->disconnect();
    ip_socket->abort();
    LinkClosed(ip_socket);
}

void DNetManager::LinkClosed(QTcpSocket* ip_socket)
{
    // A failing socket can emit errorOccurred and then disconnected; after this line the second
    // one no longer arrives here.
    ip_socket->disconnect(this);
    if (Names(VariableValue(kParentSocket), ip_socket)) {
        LogDNet(1, "Parent socket closed");
        LoseParent();
    } else if (const Item candidate = SocketItem("dnet_parent_candidate", ip_socket); candidate.IsNotNull()) {
        LogDNet(1, "Parent candidate socket closed");
        candidate.Remove();
    }
    // Deletion waits for the event loop because this can run inside a signal of the socket, or
    // inside ReadFrames, which looks at the socket again after its handler returns.
    ip_socket->deleteLater();
}

// The children are not told; they stay and hear from the next parent.
void DNetManager::LoseParent()
{
    // With this variable cleared, the next list of possible parents is processed again. The lost
    // parent's attempted mark is not touched here, so that user is skipped while the mark stands.
    ClearVariable(kParentUser);
    ClearVariable(kParentSocket);
    ClearVariable(kGroupLeader);
    ClearVariable(kLevel);
    m_server.SendDNetHasParent(false);
    m_server.SendDNetGroupLeader(QString());
    m_server.SendDNetLevel(-1);
}
