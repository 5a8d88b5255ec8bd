#include "DownloadThread.h"

#include "TransferClock.h"
#include "TransferQueueManager.h"

#include <QFile>
#include <QTcpSocket>
#include <algorithm>

DownloadThread::DownloadThread(QTcpSocket* ip_socket, QFile* ip_file, qint64 i_expectedSize, qint64 i_startOffset)
    : TransferThread(ip_socket, ip_file, transferQueueManager ? &transferQueueManager->DownloadLimit() : nullptr),
      m_expectedSize(i_expectedSize),
      m_startOffset(i_startOffset),
      m_position(i_startOffset)
{
}

void DownloadThread::run()
{
    const bool done = PerformDownload();
    mp_file->close();
    if (done) {
        emit DownloadComplete();
    } else {
        mp_socket->close();
        emit DownloadError(m_error);
    }
    HandBackSocket();
}

// Sizes and offsets come from a peer and from the disk: one that is negative
// or lies beyond the expected size fails before anything is read or written.
bool DownloadThread::PerformDownload()
{
    if (m_startOffset < 0 || m_expectedSize < 0)
        return Fail(QString("Invalid transfer: start offset %1, expected size %2.").arg(m_startOffset).arg(m_expectedSize));
    if (m_startOffset > m_expectedSize)
        return Fail(QString("The local file holds %1 bytes, more than the expected size %2.")
                        .arg(m_startOffset)
                        .arg(m_expectedSize));
    StartMeasuring();
    while (m_position < m_expectedSize) {
        if (AskedToExit())
            return Fail("Exit requested.");
        const qint64 size = std::min(kChunkSize, m_expectedSize - m_position);
        if (!PaceNextChunk() || !ReceiveChunk(size))
            return false;
        m_position += size;
        CountChunk(size);
        if (mp_file->write(m_chunk.data(), size) != size)
            return FailWithFileError("Writing to file failed. Error string: ");
        const qint64 now = mp_clock->NowMs();
        if (m_progress.Due(now, m_position == m_expectedSize))
            emit DownloadProgress(m_position, m_speed.BytesPerSecond(now));
    }
    mp_socket->close();
    return true;
}

bool DownloadThread::ReceiveChunk(qint64 i_size)
{
    return ReadExactly(m_chunk.data(), i_size, "Waiting for data to read failed. Error string: ");
}
