#pragma once

#include "server/TCPAddress.h"
#include "store/Data.h"
#include "store/MemStream.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

class PeerMessenger;
class QTcpSocket;
class Server;

// The client's place in the distributed search tree: it looks for a parent
// among the users the server proposes, adopts the first that sends a complete
// search, follows its level and group leader, accepts children and passes on
// to them what comes from the parent side, and keeps the server told. One
// instance, dnetManager; GUI thread only.
class DNetManager : public QObject, public DataHandler {
    Q_OBJECT

public:
    // Message codes, the first byte of a frame body.
    enum Code : quint8 { DNET_SEARCH = 3, DNET_LEVEL = 4, DNET_GROUP_LEADER = 5, DNET_CHILD_DEPTH = 7 };

    // The longest frame body of any tree message: a search request whose user
    // name and search text both have the longest length the string reader
    // takes (code, inner code, two strings, token).
    static constexpr quint32 kMaxFrameLength = 1 + 4 + 2 * (4 + 0x20000) + 4;
    // A child that lets more unsent bytes than this pile up is dropped.
    static constexpr qint64 kMaxChildUnsentBytes = 4 * 1024 * 1024;
    // Children beyond this many are refused.
    static constexpr int kMaxChildren = 100;
    // The parent is dropped when no complete search came for longer than this.
    static constexpr qint64 kParentSilenceSecs = 60;

    // Declares the tree's item types (after the server's "user" type) and
    // connects to the server and, when given, to the peer messenger.
    DNetManager(Server& io_server, PeerMessenger* ip_messenger);
    ~DNetManager() override;
    DNetManager(const DNetManager&) = delete;
    DNetManager& operator=(const DNetManager&) = delete;

    // One message from the parent, a candidate, or (null socket) relayed by
    // the server; its read position stands at the code byte.
    void HandleMessage(QTcpSocket* ip_socket, MemStream& io_message);
    // One message from a child.
    void HandleChildMessage(QTcpSocket* ip_socket, MemStream& io_message);
    // Passes a message on to every child: the bytes from the code byte at
    // i_codeIndex to the end of the stream, framed once.
    void SendMessageToChildren(const MemStream& i_message, int i_codeIndex);
    void DetermineChildDepth();
    void DetermineCanParent();

public slots:
    void OnDNetParentMinSpeed(int i_speed);
    void OnDNetParentSpeedConnectionRatio(int i_ratio);
    void OnDNetPossibleParents(DNetParentList& i_parents);
    void OnDNetMessage(MemStream& i_message);
    void OnDNetDeliveryReport(int i_req);
    void OnDNetReset();
    void OnDNetConnectionAccepted(QString i_user, QTcpSocket* ip_socket);
    void OnDNetConnectionRequested(QString i_user, QTcpSocket* ip_socket);
    void OnConnected();
    void EveryHalfMinute();

signals:
    // A complete search request from the tree or relayed by the server.
    void DNetSearchRequest(QString i_user, quint32 i_req, QString i_searchText);

private slots:
    void OnSocketReadyToRead();
    void OnSocketError(QAbstractSocket::SocketError i_error);
    void OnSocketClosed();
    void OnChildSocketReadyToRead();
    void OnChildSocketError(QAbstractSocket::SocketError i_error);
    void OnChildSocketClosed();

private:
    enum class Source { Server, Parent, Candidate };
    using Handler = void (DNetManager::*)(QTcpSocket*, MemStream&);
    using Closer = void (DNetManager::*)(QTcpSocket*);

    void DeclareTypes();
    void ConnectSignals(Server& io_server);
    void ReleaseLinks();
    void OnReceivedOwnUploadSpeed(Item i_value);

    // Frames.
    void ReadFrames(QTcpSocket* ip_socket, Handler i_handler, Closer i_closer);
    void ReadPendingLater(QTcpSocket* ip_socket, Handler i_handler, Closer i_closer);
    static QByteArray Frame(const MemStream& i_message, int i_codeIndex);
    void WriteFrameToChildren(const QByteArray& i_frame);
    void WriteToChild(QTcpSocket* ip_socket, const QByteArray& i_frame);
    static MemStream LevelMessage(qint64 i_level);
    static MemStream LeaderMessage(const QString& i_leader);

    // Parent side.
    bool FindSource(QTcpSocket* ip_socket, Source& o_source);
    bool HandleLevel(QTcpSocket* ip_socket, Source i_source, MemStream& io_message);
    bool HandleLeader(QTcpSocket* ip_socket, Source i_source, MemStream& io_message, int i_start);
    bool HandleSearch(QTcpSocket* ip_socket, Source i_source, MemStream& io_message, int i_start);
    void Adopt(QTcpSocket* ip_socket);
    void DropCandidates(QTcpSocket* ip_kept);
    void WireLink(QTcpSocket* ip_socket);
    void CloseLink(QTcpSocket* ip_socket);
    void LinkClosed(QTcpSocket* ip_socket);
    void LoseParent();

    // Child side.
    void WireChild(QTcpSocket* ip_socket);
    void ReplaceChildOf(const Item& i_user);
    void GreetChild(QTcpSocket* ip_socket);
    void CloseChild(QTcpSocket* ip_socket);
    void ChildClosed(QTcpSocket* ip_socket);

    MemStream m_messageBuffer;
    qint32 m_parentMinSpeed = -1;
    qint32 m_parentSpeedConnectionRatio = -1;
    bool m_canParent = false;
    QDateTime m_lastSearchTime;
    Server& m_server;
    PeerMessenger* mp_messenger;
};

extern DNetManager* dnetManager;
