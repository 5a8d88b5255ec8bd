#pragma once

// Realistic share trees for the shares benchmarks: folders 3 to 6 levels
// deep holding 10 to 1000 files each, about a fifth of them ".mp3", with
// names made of artist, album and track words from a vocabulary of about
// 200 000 words spread as in a real library (ZipfWords.h). The same seed
// gives the same tree.

#include "ZipfWords.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <random>
#include <vector>

namespace bench {

struct TreeFolder {
    QString m_path;           // relative to the tree's root
    QStringList m_files;
    std::vector<qint64> m_sizes;
};

inline QString Word(std::mt19937& io_random)
{
    return ZipfWords::Shared().Draw(io_random);
}

inline QString Phrase(std::mt19937& io_random, int i_words)
{
    QStringList words;
    for (int word = 0; word < i_words; ++word)
        words << Word(io_random);
    return words.join(' ');
}

inline QString FileName(std::mt19937& io_random, int i_track)
{
    static const char* const kOther[] = {".flac", ".ogg", ".jpg", ".txt", ".pdf", ".mkv", ".png", ".cue"};
    const bool mp3 = io_random() % 5 == 0;
    const QString extension = mp3 ? ".mp3" : kOther[io_random() % 8];
    return QString("%1 - %2%3").arg(i_track, 2, 10, QChar('0')).arg(Phrase(io_random, 1 + int(io_random() % 3)), extension);
}

// Folders and files until the count is reached.
inline std::vector<TreeFolder> MakeTree(int i_files, unsigned i_seed = 7)
{
    std::mt19937 random(i_seed);
    std::vector<TreeFolder> folders;
    int made = 0;
    while (made < i_files) {
        const int depth = 3 + int(random() % 4);
        TreeFolder folder;
        for (int level = 0; level < depth; ++level)
            folder.m_path += (level ? "/" : "") + Phrase(random, 1 + int(random() % 2)) +
                             (level == depth - 1 ? QString(" (%1)").arg(folders.size()) : QString());
        const int count = std::min(i_files - made, 10 + int(random() % 991));
        for (int file = 0; file < count; ++file) {
            folder.m_files << FileName(random, file + 1);
            folder.m_sizes.push_back(qint64(1000 + random() % 10000000));
        }
        folder.m_files.removeDuplicates();
        made += folder.m_files.size();
        folder.m_sizes.resize(size_t(folder.m_files.size()));
        folders.push_back(std::move(folder));
    }
    return folders;
}

// Writes the tree as empty files under the root; false on a failure.
inline bool WriteTree(const QString& i_root, const std::vector<TreeFolder>& i_folders)
{
    for (const TreeFolder& folder : i_folders) {
        const QString path = i_root + "/" + folder.m_path;
        if (!QDir().mkpath(path))
            return false;
        for (const QString& name : folder.m_files) {
            QFile file(path + "/" + name);
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
    }
    return true;
}

} // namespace bench
