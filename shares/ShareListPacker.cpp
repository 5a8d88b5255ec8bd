#include "ShareListPacker.h"

#include "CompressedMessage.h"
#include "peers/PeerCodes.h"

#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The records of a large list are freed in many small pieces; the pages
// they leave are handed back to the system, or the process would keep the
// peak of the largest list for good.
void ReleaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

ShareListPacker::ShareListPacker()
{
    m_thread.setObjectName("share lists");
    m_worker.moveToThread(&m_thread);
    m_thread.start();
}

ShareListPacker::~ShareListPacker()
{
    m_thread.quit();
    m_thread.wait();
}

void ShareListPacker::Pack(Lists i_lists, Reply i_reply)
{
    const quint64 job = m_nextJob++;
    m_replies.emplace(job, std::move(i_reply));
    auto lists = std::make_shared<const Lists>(std::move(i_lists));
    // The worker's answer is posted to this object, whose destructor waits
    // for the worker first: neither side outlives what it uses.
    QMetaObject::invokeMethod(
        &m_worker,
        [this, job, lists]() mutable {
            const QByteArray message = PackedMessage(*lists);
            lists.reset();
            ReleaseFreedMemory();
            QMetaObject::invokeMethod(this, [this, job, message] { Deliver(job, message); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ShareListPacker::Deliver(quint64 i_job, const QByteArray& i_message)
{
    const auto reply = m_replies.find(i_job);
    if (reply == m_replies.end())
        return;
    const Reply callback = std::move(reply->second);
    m_replies.erase(reply);
    callback(ToStream(i_message));
}

QByteArray ShareListPacker::PackedMessage(const Lists& i_lists)
{
    MemStream body;
    (void)(body.Write(i_lists.m_share) && body.Write(i_lists.m_table) && body.Write(i_lists.m_privateShare));
    const MemStream message = CompressedMessage(PM_SHARED_FILE_LIST, body);
    return QByteArray(message.GetBuffer(), message.GetBufferLength());
}

MemStream ShareListPacker::ToStream(const QByteArray& i_message)
{
    // Exactly the message's size (and one byte): a kept list holds no
    // doubling slack.
    MemStream stream;
    stream.EnsureBufferCapacity(i_message.size() + 1);
    stream.WriteBuffer(i_message.constData(), quint64(i_message.size()));
    return stream;
}
