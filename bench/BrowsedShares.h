#pragma once

// Share lists as another user sends them, for the Browse tab's benchmarks:
// folders of numbered MP3 files, and one chain of nested folders.

#include "peers/FileInfo.h"

#include <string>

namespace bench {

// i_count files "track N of F.mp3" with a bitrate, a duration and a mode.
inline FileInfoSet BrowsedFiles(int i_count, int i_folder)
{
    FileInfoSet files;
    for (int n = 0; n < i_count; ++n) {
        FileInfo file;
        file.m_name = "track " + std::to_string(n) + " of " + std::to_string(i_folder) + ".mp3";
        file.m_size = 4000000 + n;
        file.m_attributes.m_extension = "mp3";
        file.m_attributes.m_attributes = {{0, 192}, {1, 185}, {2, 0}};
        files.insert(file);
    }
    return files;
}

// One chain of nested one-letter folders, each level a one-letter name, a
// file at the bottom.
inline FileInfoMap DeepShare(int i_depth)
{
    FileInfoMap share;
    std::string path = "d";
    for (int level = 1; level < i_depth; ++level) {
        share[path];
        path += "\\d";
    }
    share[path] = BrowsedFiles(1, 0);
    return share;
}

} // namespace bench
