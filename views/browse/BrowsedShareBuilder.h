#pragma once

#include "peers/ReceivedShareList.h"
#include "store/Data.h"

#include <memory>

// A received share list turned into the items of a browsed share a piece at
// a time, so that a list of any size is built over several event-loop
// turns: the public folders, then the private ones when they are to be
// shown, each with its files, in the maps' order.
class BrowsedShareBuilder {
public:
    BrowsedShareBuilder(std::shared_ptr<const ReceivedShareList> ip_list, bool i_withPrivate);

    // Adds the next folder, or the next files of a large folder; false once
    // the whole list is in.
    bool AddNext();
    // The "user_share" item being built, connected to no user.
    const Item& Share() const { return m_share; }

private:
    const FileInfoMap* CurrentMap() const;

    std::shared_ptr<const ReceivedShareList> mp_list;
    bool m_withPrivate;
    Item m_share;
    bool m_inPrivate = false;
    FileInfoMap::const_iterator m_nextFolder;
    // The folder whose files are being added, with the next of them.
    Item m_folder;
    FileInfoSet::const_iterator m_nextFile;
};
