#pragma once

#include "store/Item.h"

#include <QString>
#include <string>

// What names a transfer by value. A command chosen from a context menu runs
// while peers and timers go on, so the entry it was built for may be gone by
// then: it keeps these instead of item handles and looks each entry up again,
// finding nothing for an entry that has been removed.
namespace TransferKeys {

// A download: its user, file name and remote folder.
struct Download {
    QString m_user;
    std::string m_fileName;
    std::string m_folder;

    static Download Of(const Item& i_entry);
    // The entry, never created; null when it is gone.
    Item Find() const;
};

// An upload: its user and the file name the user asked for.
struct Upload {
    QString m_user;
    QString m_requested;

    static Upload Of(const Item& i_entry);
    Item Find() const;
};

// The user of that name, or the remote folder of that text; never created.
Item FindUser(const QString& i_user);
Item FindRemoteFolder(const std::string& i_folder);

} // namespace TransferKeys
