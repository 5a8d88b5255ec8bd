#pragma once

#include "PeerByteSource.h"
#include "PeerListener.h"
#include "PeerRoute.h"
#include "PeerServerLink.h"
#include "FileInfo.h"
#include "ReceivedShareList.h"
#include "ShareListReplies.h"
#include "store/Data.h"
#include "store/DataLoadedEventHandler.h"
#include "store/MemStream.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <functional>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

class SharedFilesSource;

// Owns every direct connection to other clients: the plain and the scrambled
// listening port, outgoing attempts (direct and through the server), the
// framing and scrambling of peer messages, the handshakes, the hand-over of
// file and distributed-tree connections, the dispatch of received messages
// and the senders of every peer message. One instance, peerMessenger; GUI
// thread only.
class PeerMessenger : public QObject, public DataHandler, public DataLoadedEventHandler {
    Q_OBJECT

public:
    // Receive state of one socket that has started to deliver data.
    struct SocketBufferInfo {
        bool m_haveLength = false;
        quint32 m_length = 0;
        bool m_fileConnection = false;
        bool m_handedOff = false;
        QString m_user;
        MemStream m_buffer;
        bool m_obfuscated = false;
        quint32 m_key = 0;
        // When the connection started to wait for its transfer token.
        qint64 m_fileWaitSinceMs = 0;
        // A request read from the connection waits for the address the
        // server reports; the frames behind it stay unread until then.
        bool m_awaitingAddress = false;
        // A share list read from the connection is being decoded; the frames
        // behind it stay unread until it is handed on.
        bool m_awaitingDecode = false;
    };

    // The largest frame body accepted from a peer.
    static constexpr quint32 kMaxFrameLength = 0xA00000;
    // The largest handshake frame body accepted on a new connection.
    static constexpr quint32 kMaxHandshakeLength = 4096;
    // Body bytes between two activity stamps of a connection receiving a long frame.
    static constexpr quint32 kActivityStride = 102400;
    // New connections that have not sent their handshake yet: at most this
    // many, and no more than a quarter of the descriptors the process may hold.
    static constexpr std::size_t kMaxAwaitingHandshake = 512;
    // How many of them go, oldest first, when descriptors run out.
    static constexpr std::size_t kFreedWhenExhausted = 16;
    // A message connection whose peer leaves more bytes than this unread is closed.
    static constexpr qint64 kMaxUnsentBytes = 16 * 1024 * 1024;
    // How long requests wait for the address the server reports for their
    // user before they are answered without it.
    static constexpr qint64 kAddressWaitMs = 30000;
    // Requests of one user waiting for that address at most; past this,
    // another one is answered at once.
    static constexpr std::size_t kMaxAwaitingAddress = 64;

    // The product passes a ServerPeerLink, the link through gp_server.
    explicit PeerMessenger(std::unique_ptr<PeerServerLink> ip_serverLink);
    ~PeerMessenger() override;
    PeerMessenger(const PeerMessenger&) = delete;
    PeerMessenger& operator=(const PeerMessenger&) = delete;

    void DataLoaded() override;

    // Where the reply to a share-list request comes from (the shared-files
    // component); without one an empty share list is sent.
    void SetSharedFilesSource(SharedFilesSource* ip_source) { mp_sharedFilesSource = ip_source; }

    // Peer addresses.
    void SetUserAddress(const QString& i_user, unsigned int i_address, int i_port, int i_obfuscatedPort);
    void SetUserAddress(const QString& i_user, unsigned int i_address, int i_port);
    static int GetUserPort(const Item& i_user, bool& o_obfuscated);
    // Runs i_then at once, unless the answer to the user depends on an
    // address the server has not reported yet (the shares say so): then the
    // server is asked for it once, and i_then runs when the address arrives,
    // or after kAddressWaitMs (on the half-minute sweep) without it. Once a
    // wait has run out, the user's later requests no longer wait until the
    // next login.
    void AfterUserAddress(const QString& i_user, std::function<void()> i_then);
    // The port actually listened on, or 0 when it could not be bound.
    quint16 ListeningPort() const;
    quint16 ObfuscatedListeningPort() const;
    // Why a listening port could not be bound, for the user; empty when both listen.
    const QString& ListeningProblem() const { return m_listeningProblem; }
    PeerListener& Listener(bool i_obfuscated) { return i_obfuscated ? m_obfuscatedListener : m_listener; }

    // Connecting.
    void ConnectToUser(const QString& i_user, const QString& i_type);
    void RequestFileConnectionToUser(const QString& i_user) { ConnectToUser(i_user, "F"); }
    void RequestDNetConnection(const QString& i_user) { ConnectToUser(i_user, "D"); }

    // Frames and sends one body on a socket, scrambled when asked; one write.
    bool SendMessage(QTcpSocket* ip_socket, MemStream& i_body, bool i_scramble);
    // Sends over the newest message connection to the user, or queues the
    // message and opens one; a reply goes back on its asking connection only.
    void SendMessage(const QString& i_user, MemStream& i_body, const PeerRoute& i_route = PeerRoute());
    // The same, telling the socket written to: null when the message was
    // queued or dropped, could not be written, or closed a connection that
    // does not read.
    QTcpSocket* SendToUser(const QString& i_user, MemStream& i_body, const PeerRoute& i_route = PeerRoute());
    // Sends a reply on the connection its request came on; when that is no
    // longer an open message connection, the reply is dropped and logged.
    QTcpSocket* SendReply(const PeerRoute& i_route, const QString& i_user, MemStream& i_body);
    void SendUnsentMessages(const QString& i_user);
    void SendMessageToUser(const QString& i_user, MemStream& i_body) { SendMessage(i_user, i_body); }

    // Cuts every complete frame the source holds out of the socket's stream
    // and handles it; never reads past the frame in progress.
    void ReadFrames(QTcpSocket* ip_socket, PeerByteSource& io_source);
    // One complete frame body: a handshake on a new connection, else a message.
    bool HandleMessage(QTcpSocket* ip_socket, MemStream i_message);

    void DisposeOfSocket(QTcpSocket* ip_socket);
    void ClearSocketData(QTcpSocket* ip_socket);

    // Messages composed here.
    void GetUserSharedFiles(const QString& i_user);
    void GetUserInfo(const QString& i_user);
    // The folder goes out as the bytes the other user sent for it, so that
    // the answer names it byte for byte the same.
    quint32 GetSharedFilesInFolder(const QString& i_user, const std::string& i_folder);
    // File names given as QString are name texts (store/NameText.h) and go
    // out as the bytes they hold; names that peers send come in the same way.
    // The answers to a peer's request take the route of that request.
    quint32 RequestUpload(const QString& i_user, const QString& i_file, qint64 i_size);
    void AcceptTransferRequest(const QString& i_user, quint32 i_request, bool i_sendSize, qint64 i_size,
                               const PeerRoute& i_route = PeerRoute());
    void DenyTransferRequest(const QString& i_user, quint32 i_request, const QString& i_reason,
                             const PeerRoute& i_route = PeerRoute());
    void QueueDownload(const QString& i_user, const std::string& i_remotePath);
    void SendUploadPlaceInLine(const QString& i_user, const QString& i_file, qint32 i_place,
                               const PeerRoute& i_route = PeerRoute());
    void DenyUpload(const QString& i_user, const QString& i_file, const QString& i_reason,
                    const PeerRoute& i_route = PeerRoute());
    void QueueUpload(const QString& i_user, const QString& i_file, qint64 i_size);

    static QString MessageCodeToString(int i_code);

    std::size_t SocketStateCount() const { return m_socketBufferInfo.size(); }

public slots:
    void OnConnectedToServer();
    void OnIndirectPeerConnectionFailure(uint i_token);
    void OnUserAddressReceived(QString i_user, quint32 i_address, int i_port, int i_obfuscatedPort);
    void EveryHalfMinute();

signals:
    // A listening port could not be bound; the text says which and why.
    void ListeningPortUnavailable(QString i_text);
    void ConnectionToUserFailed(QString i_user, QString i_type);
    void FileConnectionRequested(QString i_user, QTcpSocket* ip_socket, uint i_requestID);
    void FileConnectionAccepted(QString i_user, QTcpSocket* ip_socket);
    void DNetConnectionRequested(QString i_user, QTcpSocket* ip_socket);
    void DNetConnectionAccepted(QString i_user, QTcpSocket* ip_socket);

    void UserShare(QString i_user, FileInfoMap& i_share, FileInfoMap& i_privateShare,
                   AttributeTranslationTable& i_attributes);
    // The same list right after UserShare, for a receiver that keeps it
    // past the call (the Browse tab builds its items over several turns).
    void ShareListReceived(QString i_user, std::shared_ptr<const ReceivedShareList> ip_list);
    void ReceivedSearchResults(QString i_user, quint32 i_token, std::list<FileInfo>& i_results,
                               std::list<FileInfo>& i_privateResults, bool i_freeSlot, int i_speed, int i_queued);
    // The requests of a peer carry the route of their reply: back on the
    // connection they came on.
    void UserInfoRequested(QString i_user, PeerRoute i_route);
    void UserInfoReceived(QString i_user, QString i_description, bool i_hasPicture, QByteArray i_picture,
                          int i_uploadSlots, int i_queuedUploads, bool i_freeSlot);
    void SharedFilesInFolderRequested(QString i_user, quint32 i_request, QString i_folder, PeerRoute i_route);
    void FilesInFolder(QString i_user, std::string i_folder, FileInfoSet& i_files);
    void FileTransferRequested(QString i_user, int i_direction, uint i_request, std::string i_file, qint64 i_size,
                               PeerRoute i_route);
    void FileTransferResponse(QString i_user, uint i_request, bool i_allowed, bool i_haveSize, qint64 i_size,
                              QString i_reason, PeerRoute i_route);
    void QueueUploadRequested(QString i_user, QString i_file, PeerRoute i_route);
    void DownloadPlaceInLine(QString i_user, std::string i_file, int i_place);
    void UploadFailed(QString i_user, std::string i_file);
    void UploadDenied(QString i_user, std::string i_file, QString i_reason);
    void UploadPlaceInLineRequested(QString i_user, QString i_file, PeerRoute i_route);
    void QueueDownloadRequested(QString i_user, std::string i_file, qint64 i_size);

private slots:
    void OnNewConnection(QTcpSocket* ip_socket);
    void OnNewObfuscatedConnection(QTcpSocket* ip_socket);
    void OnConnectToPeerSocketConnected();
    void OnConnectToPeerSocketError(QAbstractSocket::SocketError i_error);
    void OnIndirectResponseSocketConnected();
    void OnSocketReadyToRead();
    void OnSocketClosed();
    void OnSocketError(QAbstractSocket::SocketError i_error);
    void OnDescriptorsExhausted();

private:
    // Schema and handlers.
    void DeclareTypes();
    void RegisterHandlers();
    void OnPeerSocketItemAdded(Item i_socket);
    void OnPeerSocketItemRemoved(Item i_socket);
    void OnPeerConnectionRequest(Item i_request);
    void OnUserAddress(Item i_user);
    bool Listen(PeerListener& io_listener, int i_port, void (PeerMessenger::*i_slot)(QTcpSocket*));
    bool ListenOnStoredPorts();
    void StoreDrawnPorts();
    void ReportUnboundPorts();

    // Connecting.
    Item StartDirectConnection(const Item& i_user, const Item& i_type);
    void DisposeOfPeerConnectionRequest(const Item& i_request);
    void InspectPeerConnectionRequest(const Item& i_request);

    // Sweep.
    void ExpireUnsentMessages(qint64 i_now);
    void ExpireIndirectRequests(qint64 i_now);
    void ExpireDirectAttempts(qint64 i_now);
    void ExpireConnectBacks(qint64 i_now);
    void ExpirePeerSockets(qint64 i_now);
    void ExpireUninitializedSockets(qint64 i_now);
    void ExpireFileTokenWaits(qint64 i_now);
    void ExpireAddressWaits(qint64 i_now);

    // Requests waiting for a user's address.
    bool MustAwaitAddress(const QString& i_user) const;
    bool HoldForAddress(QTcpSocket* ip_socket, const QString& i_user, quint32 i_code, const MemStream& i_message);
    void ReleaseHeld(const QPointer<QTcpSocket>& ip_socket, const QString& i_user, quint32 i_code,
                     MemStream& io_message);
    void EndAddressWait(const QString& i_user);
    void EndAddressWaitLater(const QString& i_user);

    // Connections and handshakes.
    void Accept(QTcpSocket* ip_socket, bool i_obfuscated);
    void HookReader(QTcpSocket* ip_socket);
    void LimitAwaitingHandshake(std::size_t i_cap, std::size_t i_free);
    Item MakePeerSocketItem(QTcpSocket* ip_socket, const Item& i_user, bool i_obfuscated);
    bool ReadHandshake(QTcpSocket* ip_socket, MemStream& io_message, bool i_obfuscated);
    bool ReadIndirectResponse(QTcpSocket* ip_socket, MemStream& io_message, const QString& i_prefix,
                              bool i_obfuscated);
    bool ReadConnectionInit(QTcpSocket* ip_socket, MemStream& io_message, const QString& i_prefix,
                            bool i_obfuscated);
    void HandOff(QTcpSocket* ip_socket);
    void StartFileTokenWait(QTcpSocket* ip_socket, const QString& i_user);
    SocketBufferInfo& BufferInfo(QTcpSocket* ip_socket);
    void DisposeOfSocketInner(QTcpSocket* ip_socket);
    void SendHandshake(QTcpSocket* ip_socket, MemStream& i_body, bool i_obfuscated);
    bool CloseIfNotReading(QTcpSocket* ip_socket);
    void DropUnsentMessage(const Item& i_message);
    void ReleaseHeldObjects();

    // Reader steps.
    bool ReadFrameHead(QTcpSocket* ip_socket, SocketBufferInfo& io_info, PeerByteSource& io_source);
    void ReadFrameBody(QTcpSocket* ip_socket, SocketBufferInfo& io_info, PeerByteSource& io_source);
    bool FinishFrame(QTcpSocket* ip_socket, SocketBufferInfo& io_info);
    void ReadFileToken(QTcpSocket* ip_socket, SocketBufferInfo& io_info, PeerByteSource& io_source);
    void TouchActivity(QTcpSocket* ip_socket);
    // Stops reading frames from the connection until ResumeReading with the
    // same flag of its receive state.
    void PauseReading(QTcpSocket* ip_socket, bool SocketBufferInfo::*i_pause);
    // Reads on where the connection paused, or closes it (logging the
    // reason when one is given) when the message it paused for was not kept.
    void ResumeReading(const QPointer<QTcpSocket>& ip_socket, bool SocketBufferInfo::*i_pause, bool i_kept,
                       const QString& i_dropReason);

    // Dispatcher.
    bool Dispatch(QTcpSocket* ip_socket, const QString& i_user, const Item& i_userItem, quint32 i_code,
                  MemStream& io_message);
    bool OnSharedFileList(QTcpSocket* ip_socket, const QString& i_user, MemStream& io_message);
    void OnShareListDecoded(const QPointer<QTcpSocket>& ip_socket, const QString& i_user,
                            const std::shared_ptr<ReceivedShareList>& ip_list);
    bool OnSearchResult(const QString& i_user, const Item& i_userItem, MemStream& io_message);
    bool OnUserInfoReply(const QString& i_user, MemStream& io_message);
    bool OnFilesInFolder(const QString& i_user, MemStream& io_message);
    bool OnTransferRequest(const QString& i_user, MemStream& io_message, const PeerRoute& i_route);
    bool OnTransferResponse(const QString& i_user, MemStream& io_message, const PeerRoute& i_route);
    ShareListAccess ShareListAccessOf(const QString& i_user) const;
    void FetchSharedFileList(const QString& i_user, const ShareListAccess& i_access, ShareListReplies::Reply i_reply);

    PeerListener m_listener{"plain"};
    PeerListener m_obfuscatedListener{"obfuscated"};
    // Accepted connections in the order they came, until their handshake.
    std::deque<QPointer<QTcpSocket>> m_awaitingHandshake;
    std::size_t m_awaitingHandshakeCap;
    quint32 m_sendOrderCounter = 0;
    quint32 m_folderRequestCounter = 0;
    std::map<QTcpSocket*, SocketBufferInfo> m_socketBufferInfo;
    std::unique_ptr<PeerServerLink> mp_serverLink;
    SharedFilesSource* mp_sharedFilesSource = nullptr;
    QString m_listeningProblem;
    // The requests of one user that wait for the address the server reports.
    struct AddressWait {
        qint64 m_sinceMs = 0;
        std::deque<std::function<void()>> m_waiting;
    };
    std::map<QString, AddressWait> m_addressWaits;
    // Users whose address did not come in time since the last login.
    std::set<QString> m_addressWaitsOver;
    ShareListReplies m_shareListReplies;
    // The thread that decodes received share lists, one at a time. Declared
    // last, so that it is gone (its list finished) before the rest.
    QThreadPool m_decoding;
};

extern PeerMessenger* peerMessenger;
extern bool g_peerMessengerDeleted;

// The component that builds the share list sent to a user who asks for it.
class SharedFilesSource {
public:
    virtual ~SharedFilesSource() = default;
    // The complete body of a PM_SHARED_FILE_LIST for that user.
    virtual MemStream GetSharedFilesMessage(const QString& i_user) = 0;
    // What a share-list request of the user may see now.
    virtual ShareListAccess ShareListAccessOf(const QString& i_user) const
    {
        (void)i_user;
        return ShareListAccess();
    }
    // Hands the body for that access, each folder at most at the grant the
    // user has now, to i_reply on the calling thread, now or once it is
    // built in the background.
    virtual void RequestSharedFilesMessage(const QString& i_user, const ShareListAccess& i_access,
                                           std::function<void(const MemStream&)> i_reply)
    {
        (void)i_access;
        i_reply(GetSharedFilesMessage(i_user));
    }
    // Whether what the user is granted waits for the address the server
    // reports for that user: it would change once the server confirms or
    // contradicts where the user's connection comes from.
    virtual bool AwaitsReportedAddress(const QString& i_user) const
    {
        (void)i_user;
        return false;
    }
};
