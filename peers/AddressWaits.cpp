// Requests that wait for the address the server reports for their user: a
// list member who connects in from outside the local networks is granted
// the list's folders only once the server confirms that address, so such a
// request is held (and the frames behind it on its connection stay unread)
// until the answer comes or the wait runs out.
#include "PeerMessenger.h"

#include "PeerCodes.h"
#include "PeerItems.h"

#include <QtEndian>

using namespace PeerItems;

namespace {

// The messages whose answer follows the access rule: a share list, a folder
// listing, a file the peer wants (a transfer request for a download of
// ours, direction 1, is not one).
bool IsAccessRequest(quint32 i_code, const MemStream& i_message)
{
    switch (i_code) {
    case PM_GET_SHARED_FILE_LIST:
    case PM_GET_SHARED_FILES_IN_FOLDER:
    case PM_QUEUE_UPLOAD:
        return true;
    case PM_TRANSFER_REQUEST:
        return i_message.GetPendingReadLength() < 4 || qFromLittleEndian<quint32>(i_message.GetReadBuffer()) != 1;
    default:
        return false;
    }
}

// A copy of the unread rest of a message with a buffer of its own: the
// frame's buffer is emptied for the next frame as soon as the message is
// handled.
MemStream CopyRest(const MemStream& i_message)
{
    MemStream copy;
    copy.WriteBuffer(i_message.GetReadBuffer(), quint64(i_message.GetPendingReadLength()));
    return copy;
}

} // namespace

bool PeerMessenger::MustAwaitAddress(const QString& i_user) const
{
    if (m_addressWaits.count(i_user))
        return true;
    return mp_sharedFilesSource && !m_addressWaitsOver.count(i_user) &&
           mp_sharedFilesSource->AwaitsReportedAddress(i_user);
}

void PeerMessenger::AfterUserAddress(const QString& i_user, std::function<void()> i_then)
{
    if (!MustAwaitAddress(i_user))
        return i_then();
    auto [wait, fresh] = m_addressWaits.try_emplace(i_user);
    if (fresh) {
        wait->second.m_sinceMs = NowMs();
        LogPeer(2, QString("Asking the server for the address of user %1 before answering").arg(i_user));
        mp_serverLink->GetUserAddress(i_user);
    }
    if (wait->second.m_waiting.size() >= kMaxAwaitingAddress)
        return i_then();
    wait->second.m_waiting.push_back(std::move(i_then));
}

// Holds an access request of a user whose address is awaited; false when it
// may be handled now. A held request is never run before this returns, as
// it reads on from the connection.
bool PeerMessenger::HoldForAddress(QTcpSocket* ip_socket, const QString& i_user, quint32 i_code,
                                   const MemStream& i_message)
{
    if (!IsAccessRequest(i_code, i_message) || !MustAwaitAddress(i_user))
        return false;
    const auto wait = m_addressWaits.find(i_user);
    if (wait != m_addressWaits.end() && wait->second.m_waiting.size() >= kMaxAwaitingAddress)
        return false;
    PauseReading(ip_socket, &SocketBufferInfo::m_awaitingAddress);
    const QPointer<QTcpSocket> socket(ip_socket);
    auto held = std::make_shared<MemStream>(CopyRest(i_message));
    AfterUserAddress(i_user, [this, socket, i_user, i_code, held] { ReleaseHeld(socket, i_user, i_code, *held); });
    return true;
}

// Handles the held request, then reads on where its connection stopped.
void PeerMessenger::ReleaseHeld(const QPointer<QTcpSocket>& ip_socket, const QString& i_user, quint32 i_code,
                                MemStream& io_message)
{
    const Item user = d.GetType("user")->HasItem(Value(i_user));
    const bool kept = Dispatch(ip_socket.data(), i_user, user, i_code, io_message);
    ResumeReading(ip_socket, &SocketBufferInfo::m_awaitingAddress, kept,
                  QString("Malformed %1 message from user %2, disposing of socket")
                      .arg(MessageCodeToString(int(i_code)), i_user));
}

// Runs what waited for the user, in the order it came.
void PeerMessenger::EndAddressWait(const QString& i_user)
{
    auto found = m_addressWaits.find(i_user);
    if (found == m_addressWaits.end())
        return;
    const std::deque<std::function<void()>> waiting = std::move(found->second.m_waiting);
    m_addressWaits.erase(found);
    for (const std::function<void()>& then : waiting)
        then();
}

void PeerMessenger::ExpireAddressWaits(qint64 i_now)
{
    std::vector<QString> expired;
    for (const auto& [user, wait] : m_addressWaits)
        if (i_now - wait.m_sinceMs >= kAddressWaitMs)
            expired.push_back(user);
    for (const QString& user : expired) {
        LogPeer(1, QString("The server reported no address for user %1 in time; answering without it").arg(user));
        m_addressWaitsOver.insert(user);
        EndAddressWait(user);
    }
}
