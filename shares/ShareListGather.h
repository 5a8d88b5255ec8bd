#pragma once

#include "ShareListPacker.h"
#include "store/Item.h"

#include <string>
#include <vector>

// A local path as peers see it: every "/" turned into a backslash.
std::string WirePath(std::string i_path);
// Adds the share-list record of one "shared_file" (its bare name, size and
// MP3 attributes) to a folder's set.
void AddShareListRecord(FileInfoSet& io_files, const Item& i_file);

// Reads the public and the private folders of one share list out of the
// store a step at a time, so that a share of any size never holds the GUI
// thread for long. It holds items between steps: its owner drops it when a
// folder or file item is removed meanwhile. GUI thread only.
class ShareListGather {
public:
    ShareListGather(std::vector<Item> i_publicFolders, std::vector<Item> i_privateFolders);

    // Adds the next few hundred records, or the next folder: true once every
    // folder is in, false while there is more to add.
    bool Step();
    // The lists gathered so far, taken out of the gather.
    ShareListPacker::Lists Take();

private:
    void StepFolder();
    FileInfoMap& Target() { return m_part == 0 ? m_lists.m_share : m_lists.m_privateShare; }

    std::vector<Item> m_folders[2];
    ShareListPacker::Lists m_lists;
    // Where the next slice goes on: the part (public, private), the folder
    // in it and, in a folder begun, its files and the next one.
    size_t m_part = 0;
    size_t m_folder = 0;
    bool m_inFolder = false;
    std::vector<Item> m_files;
    size_t m_file = 0;
    FileInfoSet* mp_target = nullptr;
};
