#pragma once

#include "Mp3Vote.h"
#include "ScannedFolders.h"

#include <QObject>
#include <QStringList>
#include <atomic>
#include <set>

// The worker that keeps slow disk work off the GUI thread: the start-up walk
// of the shared folders and the MP3 surveys. It lives on the shares' worker
// thread, takes its work as queued calls and answers by queued signals; it
// never touches the item graph and never logs.
class FileScanner : public QObject {
    Q_OBJECT

public:
    FileScanner() = default;

    // Makes a running walk stop at the next folder and a survey at its next
    // block, and every later request return at once. Any thread.
    void Quit();
    bool QuitRequested() const { return m_quit.load(std::memory_order_acquire); }

    // The result of the walk. Written by the worker only before it emits
    // FoldersScanned; read and emptied by the GUI thread only after that.
    ScannedShares& ScannedFolders() { return m_scannedFolders; }

public slots:
    // Walks each folder of the list, then emits FoldersScanned, also for an
    // empty list and after a quit. A folder already walked under an earlier
    // root of the list is not walked again.
    void ScanFolders(QStringList i_folders);
    // Surveys one file and emits MP3Scanned when it gives a result.
    void OnMP3ScanRequired(QString i_file);
    // Hands the heap pages freed since the walk back to the system. The
    // result of a large share's walk is hundreds of megabytes in small
    // blocks, freed in no order once merged; the heap would keep the pages.
    // Here, so that the GUI thread does not wait for it.
    void ReleaseFreedMemory();

signals:
    void FoldersScanned();
    void MP3Scanned(QString i_file, int i_mpegVersion, QString i_channelMode, int i_frequency, bool i_isVBR,
                    int i_bitrate);

private:
    void ScanFolder(const QString& i_root, const QString& i_folder, std::set<QString>& io_visited);

    ScannedShares m_scannedFolders;
    std::atomic<bool> m_quit{false};
};
