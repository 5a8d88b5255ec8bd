#pragma once

#include "peers/FileInfo.h"
#include "store/MemStream.h"

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <functional>
#include <map>

// Serialises and compresses share lists on a thread of its own, so that the
// list of a large share does not hold up the window; the finished message
// comes back on the thread that owns the packer. The lists are plain records
// gathered from the store beforehand: the thread never touches the store.
class ShareListPacker : public QObject {
    Q_OBJECT

public:
    // What one share list holds: the public folders, the attribute table and
    // the folders the user may only see.
    struct Lists {
        FileInfoMap m_share;
        AttributeTranslationTable m_table;
        FileInfoMap m_privateShare;
    };
    using Reply = std::function<void(const MemStream&)>;

    ShareListPacker();
    // Waits for the list being packed, if any; lists not yet packed and
    // packed lists not yet handed back are dropped.
    ~ShareListPacker() override;
    ShareListPacker(const ShareListPacker&) = delete;
    ShareListPacker& operator=(const ShareListPacker&) = delete;

    // Packs the lists in the background and calls i_reply with the message,
    // on this object's thread, in the order of the calls.
    void Pack(Lists i_lists, Reply i_reply);
    // The whole share-list message (code and compressed body), at once.
    static QByteArray PackedMessage(const Lists& i_lists);
    static MemStream ToStream(const QByteArray& i_message);

private:
    void Deliver(quint64 i_job, const QByteArray& i_message);

    QThread m_thread;
    QObject m_worker;
    quint64 m_nextJob = 0;
    std::map<quint64, Reply> m_replies;
};
