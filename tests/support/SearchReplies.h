#pragma once

#include "store/Item.h"

#include <QList>
#include <QString>

// Stores one user's reply to a search in the item graph the way the shares
// component stores an accepted reply, and announces it with
// SharedFoldersManager::SearchResults, as a peer's answer would arrive.
struct ReplyFile {
    QString m_folder; // backslash separators, as the peer sends it
    QString m_name;
    qint64 m_size = 0;
    bool m_private = false;
    QString m_bitrate; // empty: unknown
    QString m_mode;    // "vbr", "cbr" or empty
    QString m_length;  // seconds, empty: unknown
};

struct Reply {
    QString m_user;
    bool m_freeSlot = false;
    qint64 m_speed = 0;
    int m_queue = 0;
    QList<ReplyFile> m_files;
};

// The reply's "search_results" item, or the null item when the token has
// no request or its search was stopped (such replies are dropped unseen).
Item DeliverReply(unsigned int i_token, const Reply& i_reply);
