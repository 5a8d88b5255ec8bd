#pragma once

#include "TransferThread.h"

// Receives one file over a file connection whose start offset the GUI thread
// has already sent: reads whole chunks until the file holds the expected
// size, appends each to the open file, then closes the connection. It closes
// the file when it ends. A partial chunk is never written, and nothing past
// the expected size is read. The download is complete only when the flush,
// the close and the size on disk say that the whole file was written.
class DownloadThread : public TransferThread {
    Q_OBJECT

public:
    // The file is open for appending and holds i_startOffset bytes.
    DownloadThread(QTcpSocket* ip_socket, QFile* ip_file, qint64 i_expectedSize, qint64 i_startOffset);

    // The error of a file that holds fewer bytes than expected once closed.
    static QString ShortFileError(qint64 i_onDisk, qint64 i_expected);

signals:
    void DownloadProgress(qint64 i_offset, int i_bytesPerSecond);
    void DownloadComplete();
    void DownloadError(QString i_reason);

protected:
    void run() override;

private:
    bool PerformDownload();
    // Flushes and closes the file; true when i_received and the disk holds
    // the whole file.
    bool CloseFile(bool i_received);
    // The bytes received into the buffer, 0 after a failure.
    qint64 ReceiveStep(qint64 i_limit);

    const qint64 m_expectedSize;
    const qint64 m_startOffset;
    qint64 m_position;
};
