/*
 * Walks the shared folders, recording files by root and folder, and surveys single MP3 files on
 * request. Both jobs check the quit flag and end early once Quit is called.
 */
#include "FileScanner.h"

#include "FolderListing.h"
#include "Mp3Survey.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void FileScanner::Quit()
{
    m_quit.store(true, std::memory_order_release);
}

void FileScanner::ScanFolders(QStringList i_folders)
{
    std::set<QString> visited;
    for (const QString& folder : i_folders)
        ScanFolder(folder, folder, visited);
    // Also sent after an early quit, when the lists may be incomplete.
    emit FoldersScanned();
}

// Subfolders are walked only while their absolute path begins with the root
// as given, so a relative or uncleaned root yields its own files only.
void FileScanner::ScanFolder(const QString& i_root, const QString& i_folder, std::set<QString>& io_visited)
{
    // The visited set spans all roots and ends loops. With roots "/m" and "/m/a", the second is
    // already listed under the first and is skipped. The insert comes last, so a folder outside
    // the root is not marked.
    if (QuitRequested() || !i_folder.startsWith(i_root) || !io_visited.insert(i_folder).second)
        return;
    std::vector<FolderEntry> entries = ListFolder(i_folder);
    ScannedFileList& files = m_scannedFolders[i_root][i_folder];
    files.clear();
    std::vector<QString> subfolders;
    for (FolderEntry& entry : entries) {
        if (entry.m_isFolder)
            subfolders.push_back(std::move(entry.m_name));
        else
            files.push_back({std::move(entry.m_name), entry.m_size});
    }
    std::sort(files.begin(), files.end(),
              [](const ScannedFile& a, const ScannedFile& b) { return a.m_name < b.m_name; });
    files.shrink_to_fit();
    entries = {};
    const QString absolute = AbsoluteFolderPath(i_folder);
    for (const QString& subfolder : subfolders)
        ScanFolder(i_root, EntryPath(absolute, subfolder), io_visited);
}

void FileScanner::ReleaseFreedMemory()
{
#if defined(__GLIBC__)
    // Hands free heap memory back to the system; without glibc the method does nothing.
    malloc_trim(0);
#endif
}

void FileScanner::OnMP3ScanRequired(QString i_file)
{
    Mp3Summary summary;
    // The survey gets the quit check as a callback; if it fails, no signal is sent.
    if (SurveyMp3(i_file, [this] { return QuitRequested(); }, summary))
        emit MP3Scanned(i_file, summary.m_mpegVersion, summary.m_channelMode, summary.m_frequency, summary.m_isVBR,
                        summary.m_bitrate);
}
