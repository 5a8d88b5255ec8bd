#pragma once

#include "FakePeer.h"
#include "store/Item.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <map>
#include <memory>

// One file of a reply to a search, as the answering user sends it.
struct ReplyFile {
    QString m_folder; // backslash separators, as the peer sends it
    QByteArray m_rawFolder; // when set, sent in place of m_folder as these very bytes
    QByteArray m_rawPath; // when set, sent as the whole name (folder, name and all), these very bytes
    QString m_name;
    qint64 m_size = 0;
    bool m_private = false;
    int m_bitrate = -1; // -1: not sent
    int m_vbr = -1;     // -1: not sent, else 0 or 1
    int m_length = -1;  // seconds; -1: not sent
};

struct Reply {
    QString m_user;
    bool m_freeSlot = false;
    qint64 m_speed = 0;
    int m_queue = 0;
    QList<ReplyFile> m_files;
};

// Other users answering the client's searches: each user is a FakePeer
// connected to the client's listening port, each answer a real search-result
// message, taken in by the client's peer messenger and shares component,
// which store it and announce it to the search views.
class SearchReplies {
public:
    // Sends the reply and waits until the client has handled it. The
    // "search_results" item it was stored as, or the null item when the
    // client dropped it (no such search, a stopped one, a repeated user).
    Item Deliver(unsigned int i_token, const Reply& i_reply);
    // The message body of a reply, for senders of their own.
    static QByteArray Message(unsigned int i_token, const Reply& i_reply);
    // The connection the user's replies come over, made on first use; the
    // client's requests to that user arrive on it too.
    FakePeer& PeerOf(const QString& i_user);

private:
    std::map<QString, std::unique_ptr<FakePeer>> m_peers;
};
