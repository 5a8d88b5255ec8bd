/*
 * Encodes scripted search replies as wire messages and sends them to the client over one
 * connection per user. Deliver builds the body with Message, sends it through PeerOf and runs the
 * event loop until the client signals that it has handled the reply. The global peerMessenger and
 * sharedFoldersManager must exist before Deliver is called.
 */
#include "SearchReplies.h"

#include "PeerWire.h"
#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "peers/FileInfo.h"
#include "shares/SharedFoldersManager.h"

#include <QTest>

namespace {

void WriteFile(PeerWire& io_wire, const ReplyFile& i_file)
{
    // Collecting the attributes first gives the count that goes before them: a bitrate of 192 with
    // the other two at -1 is sent as count 1 and one pair.
    QList<QPair<quint32, qint32>> attributes;
    if (i_file.m_bitrate >= 0)
        attributes.append({AttributeBitrate, i_file.m_bitrate});
    if (i_file.m_length >= 0)
        attributes.append({AttributeDuration, i_file.m_length});
    if (i_file.m_vbr >= 0)
        attributes.append({AttributeVbr, i_file.m_vbr});
    const QByteArray folder = i_file.m_rawFolder.isEmpty() ? i_file.m_folder.toUtf8() : i_file.m_rawFolder;
    // A raw path wins over everything else; otherwise a raw folder wins over the text one, and the
    // name is joined on with a backslash.
    const QByteArray path = i_file.m_rawPath.isEmpty() ? folder + "\\" + i_file.m_name.toUtf8() : i_file.m_rawPath;
    io_wire.U8(1).Bytes(path).I64(i_file.m_size).Str(QString());
    io_wire.U32(quint32(attributes.size()));
    for (const auto& attribute : attributes)
        io_wire.U32(attribute.first).I32(attribute.second);
}

void WriteFiles(PeerWire& io_wire, const Reply& i_reply, bool i_private)
{
    // The count precedes the files on the wire, so the matching ones are counted in a pass of
    // their own.
    int count = 0;
    for (const ReplyFile& file : i_reply.m_files)
        count += file.m_private == i_private ? 1 : 0;
    io_wire.U32(quint32(count));
    for (const ReplyFile& file : i_reply.m_files)
        if (file.m_private == i_private)
            WriteFile(io_wire, file);
}

} // namespace

QByteArray SearchReplies::Message(unsigned int i_token, const Reply& i_reply)
{
    PeerWire content;
    content.Str(i_reply.m_user).U32(i_token);
    WriteFiles(content, i_reply, false);
    content.U8(i_reply.m_freeSlot ? 1 : 0).U32(quint32(i_reply.m_speed)).U32(quint32(i_reply.m_queue)).U32(0);
    WriteFiles(content, i_reply, true);
    // The message code stays outside the compressed stream.
    return PeerWire().U32(PM_FILE_SEARCH_RESULT).Zlib(content);
}

FakePeer& SearchReplies::PeerOf(const QString& i_user)
{
    // A new user gets an empty pointer here, which the block below fills; later calls find the
    // peer and send no second Init.
    std::unique_ptr<FakePeer>& peer = m_peers[i_user];
    if (!peer) {
        peer = std::make_unique<FakePeer>();
        if (!peerMessenger || !peer->ConnectTo(peerMessenger->ListeningPort()))
            qFatal("the client does not accept peers");
        peer->SendFrame(PeerWire::Init(i_user, "P"));
    }
    return *peer;
}

Item SearchReplies::Deliver(unsigned int i_token, const Reply& i_reply)
{
    bool handled = false;
    Item stored;
    // Connected before sending so that no signal is missed. If SearchResults does not come, stored
    // stays the null item.
    const QMetaObject::Connection storing =
        QObject::connect(sharedFoldersManager, &SharedFoldersManager::SearchResults,
                         [&stored](Item i_results) { stored = i_results; });
    const QMetaObject::Connection receiving =
        QObject::connect(peerMessenger, &PeerMessenger::ReceivedSearchResults, [&] { handled = true; });
    PeerOf(i_reply.m_user).SendFrame(Message(i_token, i_reply));
    const bool arrived = QTest::qWaitFor([&handled] { return handled; }, 10000);
    // The lambdas refer to locals of this call, so they must be disconnected before it returns.
    QObject::disconnect(storing);
    QObject::disconnect(receiving);
    if (!arrived)
        qFatal("the client did not take in the reply of %s", qPrintable(i_reply.m_user));
    return stored;
}
