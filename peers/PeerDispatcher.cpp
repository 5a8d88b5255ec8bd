/*
 * Turns messages arriving from other users into signals or replies. HandleMessage gives the
 * message of a connection still marked uninitialized to the handshake reader; otherwise it reads
 * the code and passes the fields to Dispatch, unless HoldForAddress takes them. The bool that
 * travels back decides the connection: false gives it up, true keeps it. Shared file lists alone
 * leave this path: they are decoded on another thread while the socket's reading is paused, and
 * OnShareListDecoded settles the connection afterwards.
 */
#include "PeerMessenger.h"

#include "PeerCodes.h"
#include "PeerItems.h"
#include "ReceivedShareList.h"
#include "store/InflatedPayload.h"
#include "store/NameText.h"
#include "store/Zlib.h"

#include <cstdio>

using namespace PeerItems;

namespace {

// Inflates the rest of the message, the zlib stream after the code.
PayloadResult InflateRest(MemStream& io_message, InflatedPayload& o_payload)
{
    return InflatePayload(io_message.GetReadBuffer(), std::size_t(io_message.GetPendingReadLength()), o_payload);
}

void ReportOutOfMemory()
{
    std::fputs("it's not the same\n", stdout);
    std::fflush(stdout);
}

// Whether the message ends before its fields are read: a payload past the
// cap closes the connection, whatever its code; one that memory could not
// hold is dropped.
bool EndsHere(PayloadResult i_result, bool& o_kept)
{
    if (i_result == PayloadResult::TooLarge) {
        LogPeer(1, QString("Compressed payload inflates to more than %1 bytes, closing the connection")
                       .arg(Zlib::kMaxInflatedSize));
        o_kept = false;
        return true;
    }
    if (i_result == PayloadResult::OutOfMemory) {
        ReportOutOfMemory();
        o_kept = true;
        return true;
    }
    // Ok and malformed data both come back as false with o_kept untouched, so the caller still has
    // to compare the result with Ok before it reads the payload.
    return false;
}

} // namespace

bool PeerMessenger::HandleMessage(QTcpSocket* ip_socket, MemStream i_message)
{
    if (const Item accepted = SocketItem("uninitialized_socket", ip_socket); accepted.IsNotNull()) {
        LogPeer(1, QString("HandleMessage on uninitialized socket: 0x%1")
                       .arg(quintptr(ip_socket), 0, 16));
        // The flag hangs on the item, so it is read before the item goes. Removing the item is
        // what lets the next message on this socket get past this branch.
        const bool obfuscated = accepted.IsConnected("is_obfuscated");
        accepted.Remove();
        return ReadHandshake(ip_socket, i_message, obfuscated);
    }
    const Item connection = SocketItem("peer_socket", ip_socket);
    const Item user = connection["user"];
    const QString name = user.AsString();
    quint32 code = 0;
    if (connection.IsNull() || !i_message.Read(code)) {
        LogPeer(1, QString("Could not read message code on connection to user %1, disposing of socket").arg(name),
                user);
        return false;
    }
    TouchActivity(ip_socket);
    LogPeer(1, QString("Received %1 message from user %2").arg(MessageCodeToString(int(code)), name), user);
    // The code is already off the stream, so it is handed over beside the fields. True means the
    // message must not be dispatched now.
    if (HoldForAddress(ip_socket, name, code, i_message))
        return true;
    return Dispatch(ip_socket, name, user, code, i_message);
}

bool PeerMessenger::Dispatch(QTcpSocket* ip_socket, const QString& i_user, const Item& i_userItem, quint32 i_code,
                             MemStream& io_message)
{
    std::string bytes;
    QString reason;
    quint32 number = 0;
    qint64 size = 0;
    // Every answer goes back on the connection that asked, or nowhere.
    const PeerRoute asking = PeerRoute::ReplyOn(ip_socket);
    // Fields are read in wire order and the || stops at the first missing one, so a short message
    // emits nothing and returns false. Names become text only where NameText::FromBytes is called;
    // elsewhere the signal carries the bytes as read.
    switch (i_code) {
    case PM_GET_SHARED_FILE_LIST:
        m_shareListReplies.Request(ip_socket, i_user);
        return true;
    case PM_SHARED_FILE_LIST:
        return OnSharedFileList(ip_socket, i_user, io_message);
    case PM_FILE_SEARCH_RESULT:
        return OnSearchResult(i_user, i_userItem, io_message);
    case PM_USER_INFO_REQUEST:
        emit UserInfoRequested(i_user, asking);
        return true;
    case PM_USER_INFO_REPLY:
        return OnUserInfoReply(i_user, io_message);
    case PM_GET_SHARED_FILES_IN_FOLDER:
        if (!io_message.Read(number) || !io_message.Read(bytes))
            return false;
        emit SharedFilesInFolderRequested(i_user, number, NameText::FromBytes(bytes), asking);
        return true;
    case PM_SHARED_FILES_IN_FOLDER:
        return OnFilesInFolder(i_user, io_message);
    case PM_TRANSFER_REQUEST:
        return OnTransferRequest(i_user, io_message, asking);
    case PM_TRANSFER_RESPONSE:
        return OnTransferResponse(i_user, io_message, asking);
    case PM_QUEUE_UPLOAD:
        if (!io_message.Read(bytes))
            return false;
        emit QueueUploadRequested(i_user, NameText::FromBytes(bytes), asking);
        return true;
    case PM_UPLOAD_PLACE_IN_LINE:
        if (!io_message.Read(bytes) || !io_message.Read(number))
            return false;
        emit DownloadPlaceInLine(i_user, bytes, int(number));
        return true;
    case PM_UPLOAD_FAILED:
        if (!io_message.Read(bytes))
            return false;
        emit UploadFailed(i_user, bytes);
        return true;
    case PM_UPLOAD_DENIED:
        if (!io_message.Read(bytes) || !io_message.Read(reason))
            return false;
        emit UploadDenied(i_user, bytes, reason);
        return true;
    case PM_UPLOAD_PLACE_IN_LINE_REQUEST:
        if (!io_message.Read(bytes))
            return false;
        emit UploadPlaceInLineRequested(i_user, NameText::FromBytes(bytes), asking);
        return true;
    case PM_QUEUE_DOWNLOAD:
        if (!io_message.Read(bytes) || !io_message.Read(size))
            return false;
        emit QueueDownloadRequested(i_user, bytes, size);
        return true;
    // An unknown code is ignored and the connection kept, so a client that knows other messages is
    // not cut off.
    default:
        return true;
    }
}

ShareListAccess PeerMessenger::ShareListAccessOf(const QString& i_user) const
{
    return mp_sharedFilesSource ? mp_sharedFilesSource->ShareListAccessOf(i_user) : ShareListAccess();
}

// The shares make the list once for each state of the shares and access,
// and hand it over later; m_shareListReplies paces the copies per connection.
void PeerMessenger::FetchSharedFileList(const QString& i_user, const ShareListAccess& i_access,
                                        ShareListReplies::Reply i_reply)
{
    // i_reply is moved away here, so the return also keeps the lines below from calling an emptied
    // function or answering twice.
    if (mp_sharedFilesSource) {
        mp_sharedFilesSource->RequestSharedFilesMessage(i_user, i_access, std::move(i_reply));
        return;
    }
    // Nothing shared: an empty public share, attribute table and private share.
    MemStream content;
    // Three zero counts, 12 bytes before compression, one for each part.
    for (int part = 0; part < 3; ++part)
        content.Write(quint32(0));
    const QByteArray packed = Zlib::Deflate(content.GetBuffer(), std::size_t(content.GetBufferLength()));
    MemStream reply;
    // The code stays outside the compressed part, since a receiver reads it first and inflates
    // only what follows.
    reply.Write(quint32(PM_SHARED_FILE_LIST));
    reply.WriteBuffer(packed.constData(), quint64(packed.size()));
    i_reply(reply);
}

// The list is inflated and read on the decoding thread; the connection
// reads no further frame until the list is handed on, so that the messages
// behind it keep their order.
bool PeerMessenger::OnSharedFileList(QTcpSocket* ip_socket, const QString& i_user, MemStream& io_message)
{
    // The bytes are copied because io_message belongs to the caller and may be gone when the task
    // runs.
    const QByteArray packed(io_message.GetReadBuffer(), int(io_message.GetPendingReadLength()));
    const QPointer<QTcpSocket> socket(ip_socket);
    if (ip_socket)
        PauseReading(ip_socket, &SocketBufferInfo::m_awaitingDecode);
    // The pool has one thread, so lists are decoded one after another. The result is queued back
    // to the messenger's own thread, where the signals are emitted; the shared pointer spares
    // copying the list with each lambda.
    m_decoding.start([this, socket, i_user, packed] {
        auto list = std::make_shared<ReceivedShareList>(DecodeShareList(packed));
        QMetaObject::invokeMethod(
            this, [this, socket, i_user, list] { OnShareListDecoded(socket, i_user, list); }, Qt::QueuedConnection);
    });
    // True only says that the list was taken for decoding; OnShareListDecoded decides whether the
    // connection stays.
    return true;
}

// A list that cannot be read closes its connection, as any malformed message.
void PeerMessenger::OnShareListDecoded(const QPointer<QTcpSocket>& ip_socket, const QString& i_user,
                                       const std::shared_ptr<ReceivedShareList>& ip_list)
{
    bool kept = true;
    QString dropped;
    // EndsHere settles a list that is too large (not kept, already logged) and one that memory
    // could not hold (kept, nothing emitted). Otherwise only Ok keeps the connection, and dropped
    // gets its text just for malformed data.
    if (!EndsHere(ip_list->m_result, kept)) {
        kept = ip_list->m_result == PayloadResult::Ok;
        if (kept) {
            emit UserShare(i_user, ip_list->m_share, ip_list->m_privateShare, ip_list->m_table);
            emit ShareListReceived(i_user, ip_list);
        } else {
            dropped = QString("Malformed %1 message from user %2, disposing of socket")
                          .arg(MessageCodeToString(PM_SHARED_FILE_LIST), i_user);
        }
    }
    // Runs last on each path: the list is handed on before reading resumes, and the pause also
    // ends when nothing was emitted.
    ResumeReading(ip_socket, &SocketBufferInfo::m_awaitingDecode, kept, dropped);
}

bool PeerMessenger::OnSearchResult(const QString& i_user, const Item& i_userItem, MemStream& io_message)
{
    // Results of a user the local user stopped sharing with cost nothing.
    if (d.HasType("unshared") && i_userItem.IsConnected("unshared"))
        return true;
    InflatedPayload payload;
    const PayloadResult result = InflateRest(io_message, payload);
    if (bool kept = true; EndsHere(result, kept))
        return kept;
    QString sender;
    quint32 token = 0;
    std::list<FileInfo> results;
    // The sender named in the payload must be the user of this connection, so that nobody can send
    // results under another name; a mismatch counts as malformed.
    if (result != PayloadResult::Ok || !payload.Read(sender) || sender != i_user || !payload.Read(token) ||
        !payload.Read(results))
        return false;
    bool freeSlot = false;
    quint32 speed = 0;
    quint32 queued = 0;
    // The table is read just to reach the private results behind it. Reading stops at the first
    // missing field: a payload ending after speed leaves queued at 0 and the private list empty. A
    // private list that breaks off is discarded, while the public results still go out.
    AttributeTranslationTable attributes;
    std::list<FileInfo> privateResults;
    // The tail is optional: whatever is missing keeps its default.
    if (payload.Read(freeSlot) && payload.Read(speed) && payload.Read(queued) && payload.Read(attributes) &&
        !payload.Read(privateResults))
        privateResults.clear();
    emit ReceivedSearchResults(i_user, token, results, privateResults, freeSlot, int(speed), int(queued));
    return true;
}

bool PeerMessenger::OnUserInfoReply(const QString& i_user, MemStream& io_message)
{
    QString description;
    quint8 hasPicture = 0;
    if (!io_message.Read(description) || !io_message.Read(hasPicture))
        return false;
    QByteArray picture;
    if (hasPicture != 0) {
        quint32 length = 0;
        // Checked before the resize: a message with 300 bytes left that claims a picture of 5000
        // is refused without allocating for it or reading past the end.
        if (!io_message.Read(length) || length > quint32(io_message.GetPendingReadLength()))
            return false;
        picture.resize(int(length));
        io_message.ReadBuffer(picture.data(), length);
    }
    quint32 uploadSlots = 0;
    quint32 queued = 0;
    quint8 freeSlot = 0;
    if (!io_message.Read(uploadSlots) || !io_message.Read(queued) || !io_message.Read(freeSlot))
        return false;
    emit UserInfoReceived(i_user, description, hasPicture != 0, picture, int(uploadSlots), int(queued), freeSlot != 0);
    return true;
}

bool PeerMessenger::OnFilesInFolder(const QString& i_user, MemStream& io_message)
{
    InflatedPayload payload;
    const PayloadResult result = InflateRest(io_message, payload);
    if (bool kept = true; EndsHere(result, kept))
        return kept;
    quint32 request = 0;
    std::string folder;
    FileInfoMap files;
    // A malformed or empty listing is dropped but keeps the connection, unlike a malformed search
    // result. The folder field is only read past; the emitted name comes from the listing itself.
    if (result != PayloadResult::Ok || !payload.Read(request) || !payload.Read(folder) || !payload.Read(files) ||
        files.empty())
        return true;
    // std::string orders bytewise, so the first entry is the folder whose name sorts first.
    auto first = files.begin();
    emit FilesInFolder(i_user, first->first, first->second);
    return true;
}

bool PeerMessenger::OnTransferRequest(const QString& i_user, MemStream& io_message, const PeerRoute& i_route)
{
    quint32 direction = 0;
    quint32 request = 0;
    std::string file;
    qint64 size = 0;
    if (!io_message.Read(direction) || !io_message.Read(request) || !io_message.Read(file))
        return false;
    // Only direction 1 carries a size; for other values nothing more is read and the signal
    // reports 0.
    if (direction == 1 && !io_message.Read(size))
        return false;
    emit FileTransferRequested(i_user, int(direction), request, file, size, i_route);
    return true;
}

bool PeerMessenger::OnTransferResponse(const QString& i_user, MemStream& io_message, const PeerRoute& i_route)
{
    quint32 request = 0;
    quint8 allowed = 0;
    if (!io_message.Read(request) || !io_message.Read(allowed))
        return false;
    if (allowed != 0) {
        qint64 size = 0;
        // An acceptance may come without a size; haveSize tells that case from a size of 0.
        const bool haveSize = io_message.Read(size);
        emit FileTransferResponse(i_user, request, true, haveSize, haveSize ? size : 0, QString(), i_route);
        return true;
    }
    QString reason;
    if (!io_message.Read(reason))
        return false;
    emit FileTransferResponse(i_user, request, false, false, 0, reason, i_route);
    return true;
}
