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
        if (!PaceNextChunk())
            return false;
        const qint64 size = ReceiveStep(std::min(StepSize(), m_expectedSize - m_position));
        if (size == 0)
            return false;
        m_position += size;
        CountChunk(size);
        if (mp_file->write(m_buffer.data(), size) != size)
            return FailWithFileError("Writing to file failed. Error string: ");
        const qint64 now = mp_clock->NowMs();
        if (m_progress.Due(now, m_position == m_expectedSize))
            emit DownloadProgress(m_position, m_speed.BytesPerSecond(now));
    }
    mp_socket->close();
    return true;
}

// One chunk, waited for; then the further whole chunks that the socket
// already holds, without waiting, up to i_limit. A chunk is taken only when
// all of it is there, so what is written is always whole chunks.
qint64 DownloadThread::ReceiveStep(qint64 i_limit)
{
    qint64 filled = 0;
    for (qint64 next = std::min(kChunkSize, i_limit); next > 0; next = std::min(kChunkSize, i_limit - filled)) {
        if (filled > 0 && mp_socket->bytesAvailable() < next)
            break;
        if (!ReadExactly(m_buffer.data() + filled, next, "Waiting for data to read failed. Error string: "))
            return 0;
        filled += next;
    }
    return filled;
}
