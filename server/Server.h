#pragma once

#include "ServerFrameAssembler.h"
#include "store/Item.h"
#include "TCPAddress.h"
#include "store/DataLoadedEventHandler.h"
#include "store/MemStream.h"
#include "store/SlicedQueue.h"
#include "store/UserStats.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <ctime>
#include <deque>
#include <functional>
#include <set>

class RandomSource;
class ServerMessageReader;

// The connection to the central server: login, reconnection and heartbeat,
// the senders of every request, and the dispatcher that turns each received
// message into items of the store and signals. One instance, gp_server,
// created by the main window; GUI thread only.
class Server : public QObject, public DataLoadedEventHandler {
    Q_OBJECT

public:
    enum ConnectionState { StateDisconnected = 0, StateConnecting = 1, StateLoggedIn = 2 };

    Server();
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Declares the item types, relations, saved types and defaults of the
    // server-side schema. Once per process, after Settings::DeclareTypes().
    static void CreateData();
    // The name of a message code, or "" for a code without one.
    static QString MessageCodeToString(int i_code);

    // Starts a login attempt unless one runs or no user name is stored.
    void Connect();
    // Ends the login by the user's choice; no reconnection follows.
    void Disconnect();
    bool IsConnected() const { return m_state == StateLoggedIn; }
    bool IsAbruptlyDisconnected() const { return m_abruptlyDisconnected; }
    // Received frames wait or are being handled; ReceivedFramesHandled
    // follows once they are all done.
    bool IsHandlingFrames() const { return !m_frames.IsIdle(); }
    // Frames and writes one message body (code first). Sends only while
    // logged in, or with i_force while the login is under way.
    void SendMessage(MemStream& i_message, bool i_force = false);
    // Told after the store is loaded.
    void DataLoaded() override;

    // Requests to the server. Each sends only while logged in; their changes
    // to the store are made either way.
    void SetWaitPort(int i_port, int i_obfuscatedPort);
    void AddUser(const QString& i_user);
    void TrackUser(const QString& i_user);
    void UntrackUser(const QString& i_user);
    void GetUserStatus(const QString& i_user);
    void GetUserAddress(const QString& i_user);
    void SendRoomChat(const QString& i_room, const QString& i_text);
    void EnterRoom(const QString& i_room, bool i_private);
    void LeaveRoom(const QString& i_room);
    unsigned int SendIndirectConnectionRequest(const QString& i_user, const QString& i_type);
    void SendPrivateChat(const QString& i_user, const QString& i_text);
    unsigned int FileSearch(const QString& i_search, const QString& i_wishListItem);
    unsigned int SearchUserList(const QString& i_search);
    unsigned int SearchRoom(const QString& i_room, const QString& i_search);
    void SetAvailabilityStatus(bool i_available);
    void SendFilesFolders(int i_folders, int i_files);
    void GetUserStats(const QString& i_user);
    void GetRoomList();
    void SendDNetHasParent(bool i_hasParent);
    void GetOwnPrivilegesStatus();
    void SendDNetCanParent(bool i_canParent);
    void SetRoomTicker(const QString& i_room, const QString& i_text);
    void SendUploadSpeed(int i_bytesPerSecond);
    void GiftPrivileges(const QString& i_user, int i_days);
    void SendDNetLevel(int i_level);
    void SendDNetGroupLeader(const QString& i_user);
    void SendChildDepth(bool i_hasChildren);
    void BannedUser(const QString& i_user);
    void AddPrivateRoomMember(const QString& i_room, const QString& i_user);
    void RemovePrivateRoomMember(const QString& i_room, const QString& i_user);
    void GiveUpPrivateRoomMembership(const QString& i_room);
    void GiveUpPrivateRoom(const QString& i_room);
    void EnablePrivateRoomAdd(bool i_enabled);
    void ChangePassword(const QString& i_password);
    void AddPrivateRoomOperator(const QString& i_room, const QString& i_user);
    void RemovePrivateRoomOperator(const QString& i_room, const QString& i_user);
    void MessageUsers(const QStringList& i_users, const QString& i_text);
    void GetSearchCorrelations(const QString& i_search);
    void SendCantConnectToPeer(unsigned int i_token, const QString& i_user);

signals:
    void Connecting();
    void ConnectionFailed(QString i_reason);
    void Connected();
    void Disconnected();
    void SearchRequested(uint i_req, QString i_search, bool i_wishListSearch);
    void RoomChat(QString i_room, QString i_user, QString i_chat);
    void PrivateChat(QString i_user, QString i_chat, time_t i_time, bool i_spontaneous);
    void PrivateChatSent(QString i_user, QString i_chat);
    void IndirectPeerConnectionFailure(uint i_req);
    void DNetParentMinSpeed(int i_speed);
    void DNetParentSpeedConnectionRatio(int i_ratio);
    void DNetPossibleParents(DNetParentList& i_parentList);
    void DNetMessage(MemStream& i_message);
    void DNetDeliveryReport(int i_req);
    void DNetReset();
    void ReceivedUserStats(QString i_user, UserStats i_stats);
    void WishListWait(uint i_waitPeriod);
    void AddUserResponse(QString i_user, bool i_added);
    void ReceivedOwnPrivilegesStatus(int i_seconds);
    void SearchCorrelations(QString i_search);
    void PrivateRoomAddEnabled(bool i_enabled);
    void DirectFileSearch(QString i_user, quint32 i_req, QString i_search);
    void AdminMessage(QString i_message);
    void LoggedInElsewhere();
    void PasswordChanged(QString i_newPassword);
    // A user's peer address from the server (an address reply or a relayed
    // connection request); the peer network stores it. Connect directly: the
    // receiver must run before the handler goes on.
    void UserAddressReceived(QString i_user, quint32 i_address, int i_port, int i_obfuscatedPort);
    // Router port mapping: discovery at every attempt, mappings after login.
    void UPnPDiscoveryRequested();
    void UPnPPortMappingRequested(QTcpSocket* ip_socket, int i_port);
    void NatPMPPortMappingRequested(int i_port);
    // Every received frame is handled, the last of a burst included; a view
    // may show now what it held back while the burst was being handled.
    void ReceivedFramesHandled();

private slots:
    void OnConnected();
    void OnSocketError(QAbstractSocket::SocketError i_error);
    void OnSocketReadyToRead();
    void OnSocketClosed();
    void AttemptReconnect();
    void EveryFiveMinutes();

private:
    friend class ServerTestAccess;
    using Handler = void (Server::*)(ServerMessageReader&);
    struct HandlerEntry {
        unsigned int m_code;
        Handler m_handler;
    };

    // Connection and frames.
    void ProcessReceivedBytes(const char* ip_data, qint64 i_length);
    void QueueFrame();
    void QueueLossOnceRead();
    void ClearFrames();
    SlicedQueue::Step DispatchFrame(MemStream& io_frame);
    void AfterPendingFrames(std::function<void()> i_work);
    void OnConnectionLost();
    void DropConnection();
    void DropAfterPendingFrames();
    bool AttemptTimedOut() const;
    void OnDisconnected();
    void SendLogin();
    template <class... Fields>
    void Send(unsigned int i_code, const Fields&... i_fields);
    Item RecordSearch(unsigned int i_token, const QString& i_search);
    unsigned int NextConnectToken();

    // Dispatcher. Returns what remains of the message's work, empty when it
    // is done: the frame queue runs it in later steps, before the next frame.
    SlicedQueue::Step HandleMessage(int i_code, MemStream& io_message);
    // Called by a handler whose work grows with what the message holds: the
    // rest of its work, done a piece per call until it returns true.
    void FinishInSlices(SlicedQueue::Step i_rest);
    static const HandlerEntry* FindHandler(unsigned int i_code);
    void OnLoginReply(ServerMessageReader& io_reader);
    void OnPeerAddress(ServerMessageReader& io_reader);
    void OnAddUser(ServerMessageReader& io_reader);
    void OnUserStatus(ServerMessageReader& io_reader);
    void OnConnectToPeer(ServerMessageReader& io_reader);
    void OnPrivateMessage(ServerMessageReader& io_reader);
    void OnUserStats(ServerMessageReader& io_reader);
    void OnRelogged(ServerMessageReader& io_reader);
    void OnAdminMessage(ServerMessageReader& io_reader);
    void OnPrivilegedList(ServerMessageReader& io_reader);
    void OnPasswordChanged(ServerMessageReader& io_reader);
    void OnCantConnectToPeer(ServerMessageReader& io_reader);
    // Rooms.
    void OnRoomChat(ServerMessageReader& io_reader);
    void OnJoinRoom(ServerMessageReader& io_reader);
    void OnLeaveRoom(ServerMessageReader& io_reader);
    void OnUserJoinedRoom(ServerMessageReader& io_reader);
    void OnUserLeftRoom(ServerMessageReader& io_reader);
    void OnRoomList(ServerMessageReader& io_reader);
    void OnRoomTickers(ServerMessageReader& io_reader);
    void OnRoomTickerAdded(ServerMessageReader& io_reader);
    void OnCantJoinRoom(ServerMessageReader& io_reader);
    void AddRoomTicker(const Item& i_room, const QString& i_user, const QString& i_text);
    // Private rooms.
    void OnRoomMembers(ServerMessageReader& io_reader);
    void OnAddRoomMember(ServerMessageReader& io_reader);
    void OnRemoveRoomMember(ServerMessageReader& io_reader);
    void OnAddRoomMembership(ServerMessageReader& io_reader);
    void OnRemoveRoomMembership(ServerMessageReader& io_reader);
    void OnPrivateRoomAddEnabled(ServerMessageReader& io_reader);
    void OnAddRoomOperator(ServerMessageReader& io_reader);
    void OnRemoveRoomOperator(ServerMessageReader& io_reader);
    void OnAddRoomOperatorship(ServerMessageReader& io_reader);
    void OnRemoveRoomOperatorship(ServerMessageReader& io_reader);
    void OnRoomOperators(ServerMessageReader& io_reader);
    // Searches, the distributed network and privileges.
    void OnFileSearch(ServerMessageReader& io_reader);
    void OnParentMinSpeed(ServerMessageReader& io_reader);
    void OnParentSpeedConnectionRatio(ServerMessageReader& io_reader);
    void OnOwnPrivilegesStatus(ServerMessageReader& io_reader);
    void OnDNetMessage(ServerMessageReader& io_reader);
    void OnPossibleParents(ServerMessageReader& io_reader);
    void OnWishListWait(ServerMessageReader& io_reader);
    void OnDNetDeliveryReport(ServerMessageReader& io_reader);
    void OnDNetReset(ServerMessageReader& io_reader);
    void OnSearchCorrelations(ServerMessageReader& io_reader);

    // After the login.
    void OnConnectedToServer();
    void EnterAutoJoinRooms();
    void RequestPortMappings();
    void SendForFlaggedUsers(unsigned int i_code, const char* ip_flag);

    static const HandlerEntry kHandlers[];
    // Received frames waiting for their turn hold at most about this much
    // memory (a frame may exceed it alone); beyond it the socket is left
    // unread, so that a server sending faster than the window keeps up is
    // held back by the connection itself instead of growing the client's
    // memory.
    static constexpr qint64 kMaxQueuedMemory = 4 * 1024 * 1024;
    // What a waiting frame holds beside its bytes: the queue's slot, the
    // step's closure, the stream's buffer record and its count, and the
    // allocator's headers and rounding of each. bench_server_burst_memory
    // measures 218 bytes beside a 12-byte frame and 231 beside a 20 KB one
    // (x86-64, glibc). Every frame is charged this, so that a burst of tiny
    // frames is bounded by what they really hold and not by their few bytes.
    static constexpr qint64 kWaitingFrameOverhead = 240;

    int m_state = StateDisconnected;
    QTcpSocket m_socket;
    ServerFrameAssembler m_assembler;
    unsigned int m_searchToken = 1;
    bool m_firstLogin = true;
    bool m_abruptlyDisconnected = false;
    qint64 m_tickerOrder = 1;
    // Counts connection attempts, so that bytes of an ended connection are
    // never taken for the start of the next one.
    quint64 m_connectionSerial = 0;
    qint64 m_attemptStartMs = 0;
    // Received frames wait here and are handled in order, a slice per
    // event-loop turn, so that a burst from the server never freezes the
    // window. Emptied when a connection ends or a new one starts.
    SlicedQueue m_frames;
    // The memory that the frames in m_frames hold: the capacity of each
    // one's buffer and kWaitingFrameOverhead.
    qint64 m_queuedMemory = 0;
    // The connection ended while bytes that arrived before the end still
    // waited in the socket, unread because of the bound: the loss is queued
    // behind their frames once the paced reading has taken the last of them.
    bool m_endAwaitsReading = false;
    // What the handler running now left for later steps.
    SlicedQueue::Step m_messageRest;
    // Indirect connection tokens handed out lately, kept unique.
    RandomSource* mp_tokenSource;
    std::deque<unsigned int> m_recentConnectTokens;
    std::set<unsigned int> m_recentConnectTokenSet;
};

extern Server* gp_server;

// Builds a message of the code and the fields in the stream encodings and
// sends it under the rules of SendMessage.
template <class... Fields>
void Server::Send(unsigned int i_code, const Fields&... i_fields)
{
    MemStream message;
    message.Write(quint32(i_code));
    (message.Write(i_fields), ...);
    SendMessage(message, false);
}
