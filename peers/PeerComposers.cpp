/*
 * Builds the bodies of outgoing peer messages and hands each one to SendMessage by user name, with
 * a route as well for the replies. Compose writes the code first and then the fields in argument
 * order, so the order and exact C++ types of the arguments are the wire layout. RequestUpload and
 * GetSharedFilesInFolder number their requests and return the number that went out.
 */
#include "PeerMessenger.h"

#include "PeerCodes.h"
#include "store/NameText.h"
#include "store/Settings.h"

#include <utility>

namespace {

// A message body: the code, then the fields in their wire encodings.
template <class... Fields>
MemStream Compose(PeerMessageCode i_code, const Fields&... i_fields)
{
    MemStream body;
    // The code takes four bytes here, while the handshakes write theirs as a single byte.
    body.Write(quint32(i_code));
    (body.Write(i_fields), ...);
    return body;
}

// A file name held as NameText goes out as its very bytes.
std::string NameBytes(const QString& i_name)
{
    return NameText::ToStdBytes(i_name);
}

} // namespace

void PeerMessenger::GetUserSharedFiles(const QString& i_user)
{
    MemStream body = Compose(PM_GET_SHARED_FILE_LIST);
    SendMessage(i_user, body);
}

void PeerMessenger::GetUserInfo(const QString& i_user)
{
    MemStream body = Compose(PM_USER_INFO_REQUEST);
    SendMessage(i_user, body);
}

quint32 PeerMessenger::GetSharedFilesInFolder(const QString& i_user, const std::string& i_folder)
{
    // Taken before the increment, so the number sent is also the one returned.
    const quint32 request = m_folderRequestCounter++;
    MemStream body = Compose(PM_GET_SHARED_FILES_IN_FOLDER, request, std::string_view(i_folder));
    SendMessage(i_user, body);
    return request;
}

quint32 PeerMessenger::RequestUpload(const QString& i_user, const QString& i_file, qint64 i_size)
{
    bool numeric = false;
    quint32 request = Settings::Get("transfer_req_counter").toUInt(&numeric);
    // A setting that does not parse as an unsigned number starts the count at 0.
    if (!numeric)
        request = 0;
    // The successor is stored before the message goes out. A stored 41 sends 41 and stores 42;
    // after 4294967295 the cast wraps to 0.
    Settings::Set("transfer_req_counter", QString::number(quint32(request + 1)));
    // The temporary string from NameBytes lives until the end of this statement, so the view stays
    // valid while Compose writes it.
    MemStream body = Compose(PM_TRANSFER_REQUEST, quint32(1), request, std::string_view(NameBytes(i_file)), i_size);
    SendMessage(i_user, body);
    return request;
}

void PeerMessenger::AcceptTransferRequest(const QString& i_user, quint32 i_request, bool i_sendSize, qint64 i_size,
                                          const PeerRoute& i_route)
{
    MemStream body = Compose(PM_TRANSFER_RESPONSE, i_request, quint8(1));
    // The size is an optional tail; without i_sendSize, i_size is ignored.
    if (i_sendSize)
        body.Write(i_size);
    SendMessage(i_user, body, i_route);
}

void PeerMessenger::DenyTransferRequest(const QString& i_user, quint32 i_request, const QString& i_reason,
                                        const PeerRoute& i_route)
{
    MemStream body = Compose(PM_TRANSFER_RESPONSE, i_request, quint8(0), i_reason);
    SendMessage(i_user, body, i_route);
}

void PeerMessenger::QueueDownload(const QString& i_user, const std::string& i_remotePath)
{
    MemStream body = Compose(PM_QUEUE_UPLOAD, std::string_view(i_remotePath));
    SendMessage(i_user, body);
}

void PeerMessenger::SendUploadPlaceInLine(const QString& i_user, const QString& i_file, qint32 i_place,
                                          const PeerRoute& i_route)
{
    MemStream body = Compose(PM_UPLOAD_PLACE_IN_LINE, std::string_view(NameBytes(i_file)), i_place);
    SendMessage(i_user, body, i_route);
}

void PeerMessenger::DenyUpload(const QString& i_user, const QString& i_file, const QString& i_reason,
                               const PeerRoute& i_route)
{
    MemStream body = Compose(PM_UPLOAD_DENIED, std::string_view(NameBytes(i_file)), i_reason);
    SendMessage(i_user, body, i_route);
}

void PeerMessenger::QueueUpload(const QString& i_user, const QString& i_file, qint64 i_size)
{
    MemStream body = Compose(PM_QUEUE_DOWNLOAD, std::string_view(NameBytes(i_file)), i_size);
    SendMessage(i_user, body);
}
