#pragma once

// A public share of a realistic tree (ShareTree.h) merged into the store as
// the start-up walk's result is merged, for the benchmarks that serve the
// own shares.

#include "ShareTree.h"
#include "shares/SharedFoldersManager.h"

#include <QCoreApplication>
#include <algorithm>

namespace bench {

inline void MergePublicShare(SharedFoldersManager& io_manager, const QString& i_root, int i_files)
{
    d.GetType("shared_folder")->GetItem(Value(i_root)) += d.GetType("shared_public")->GetGlobalNullItem();
    ScannedFolderMap& folders = io_manager.Scanner().ScannedFolders()[i_root];
    for (const TreeFolder& folder : MakeTree(i_files)) {
        ScannedFileList& files = folders[i_root + "/" + folder.m_path];
        for (int file = 0; file < folder.m_files.size(); ++file)
            files.push_back({folder.m_files[file], folder.m_sizes[size_t(file)]});
        std::sort(files.begin(), files.end(),
                  [](const ScannedFile& i_a, const ScannedFile& i_b) { return i_a.m_name < i_b.m_name; });
    }
    QMetaObject::invokeMethod(&io_manager, &SharedFoldersManager::OnFoldersRescanned, Qt::QueuedConnection);
    while (!io_manager.Scanner().ScannedFolders().empty())
        QCoreApplication::processEvents();
}

} // namespace bench
