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
    const bool done = CloseFile(PerformDownload());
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

// The tail of the file sits in the file's buffer until the flush and the
// close write it; either can fail on a full disk. A received file counts as
// complete only when they succeed and the disk holds the expected size;
// otherwise the partial file stays, at the size really written, for the
// next connection to resume. After a failure the first error text is kept.
bool DownloadThread::CloseFile(bool i_received)
{
    const bool flushed = mp_file->flush();
    // The size of the open file, which the flush has brought up to date.
    const qint64 onDisk = flushed ? mp_file->size() : 0;
    mp_file->close();
    if (!i_received)
        return false;
    if (!flushed || mp_file->error() != QFileDevice::NoError)
        return FailWithFileError("Writing to file failed. Error string: ");
    if (onDisk < m_expectedSize)
        return Fail(ShortFileError(onDisk, m_expectedSize));
    return true;
}

QString DownloadThread::ShortFileError(qint64 i_onDisk, qint64 i_expected)
{
    return QString("Writing to file failed. Error string: the file holds %1 of %2 bytes").arg(i_onDisk).arg(i_expected);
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
