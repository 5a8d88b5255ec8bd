#pragma once

#include <QString>
#include <QtGlobal>
#include <map>
#include <vector>

// What the start-up walk keeps of one file: only what the merge needs.
struct ScannedFile {
    QString m_name;
    qint64 m_size = 0;
};

// The walk's result: per shared folder (as listed), per folder below it
// (the share's own path, or an absolute path), its files ordered by name
// (QString order, letter case significant).
using ScannedFileList = std::vector<ScannedFile>;
using ScannedFolderMap = std::map<QString, ScannedFileList>;
using ScannedShares = std::map<QString, ScannedFolderMap>;
