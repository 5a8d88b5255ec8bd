#pragma once

#include "TransferThread.h"

// Sends one file over a file connection: first its own request number, then,
// after the peer's start offset, the file's bytes from there to its end, and
// then it waits for the peer to close. It never closes the file: the GUI
// thread does, once the upload has left its active status.
class UploadThread : public TransferThread {
    Q_OBJECT

public:
    // The file is open for reading.
    UploadThread(QTcpSocket* ip_socket, QFile* ip_file, int i_request);

signals:
    void UploadProgress(qint64 i_offset, int i_bytesPerSecond);
    void UploadComplete();
    void UploadError(QString i_reason);

protected:
    void run() override;

private:
    bool PerformUpload();
    bool SendRequestAndReadOffset(qint64& o_offset);
    bool SendFrom(qint64 i_offset, qint64 i_size);
    bool SendChunk(qint64 i_size);
    bool WaitForPeerClose();

    const quint32 m_request;
};
