#include "UploadThread.h"

#include "TransferClock.h"
#include "TransferQueueManager.h"

#include <QFile>
#include <QTcpSocket>
#include <QtEndian>
#include <algorithm>

UploadThread::UploadThread(QTcpSocket* ip_socket, QFile* ip_file, int i_request)
    : TransferThread(ip_socket, ip_file, transferQueueManager ? &transferQueueManager->UploadLimit() : nullptr),
      m_request(quint32(i_request))
{
}

void UploadThread::run()
{
    if (PerformUpload()) {
        emit UploadComplete();
    } else {
        mp_socket->close();
        emit UploadError(m_error);
    }
    HandBackSocket();
}

// An offset outside the file, negative or at its end or beyond, means
// there is nothing to send: the upload is complete at once.
bool UploadThread::PerformUpload()
{
    qint64 offset = 0;
    if (!SendRequestAndReadOffset(offset))
        return false;
    const qint64 size = mp_file->size();
    if (offset < 0 || offset >= size)
        return true;
    if (!mp_file->seek(offset))
        return FailWithFileError(QString("Seeking to starting offset %1 failed. Error string: ").arg(offset));
    return SendFrom(offset, size);
}

bool UploadThread::SendRequestAndReadOffset(qint64& o_offset)
{
    char request[4];
    qToLittleEndian(m_request, request);
    mp_socket->write(request, sizeof request);
    mp_socket->flush();
    char offset[8];
    if (!ReadExactly(offset, sizeof offset, "Waiting for initialization data to read failed. Error string: "))
        return false;
    o_offset = qFromLittleEndian<qint64>(offset);
    return true;
}

bool UploadThread::SendFrom(qint64 i_offset, qint64 i_size)
{
    StartMeasuring();
    for (qint64 position = i_offset; position < i_size;) {
        if (AskedToExit())
            return Fail("Exit requested.");
        if (!PaceNextChunk())
            return false;
        const qint64 chunk = std::min(StepSize(), i_size - position);
        if (mp_file->read(m_buffer.data(), chunk) != chunk)
            return FailWithFileError("Reading from file failed. Error string: ");
        if (!SendChunk(chunk))
            return false;
        position += chunk;
        CountChunk(chunk);
        const qint64 now = mp_clock->NowMs();
        if (m_progress.Due(now, position == i_size))
            emit UploadProgress(position, m_speed.BytesPerSecond(now));
    }
    return WaitForPeerClose();
}

// The socket takes the whole step into its buffer and writes to the kernel
// what it has room for at once. Then it waits while bytes remain unsent; a
// wait ends as soon as some of them went, so its time-out holds against a
// peer that takes nothing, not against a large step on a slow link.
bool UploadThread::SendChunk(qint64 i_size)
{
    if (mp_socket->write(m_buffer.data(), i_size) != i_size)
        return FailWithSocketError("Writing to socket failed. Error string: ");
    mp_socket->flush();
    for (qint64 unsent; (unsent = mp_socket->bytesToWrite()) > 0;) {
        const Wait wait = WaitFor([this, unsent] { return mp_socket->bytesToWrite() < unsent; },
                                  [this](int i_ms) { mp_socket->waitForBytesWritten(i_ms); });
        if (wait == Wait::Exit)
            return false;
        if (mp_socket->bytesToWrite() >= unsent)
            return FailWithSocketError("Waiting for bytes to be written to socket failed. Error string: ");
    }
    return true;
}

// The downloader closes once it holds the whole file. One that keeps the
// connection open fails the upload with an empty error text.
bool UploadThread::WaitForPeerClose()
{
    switch (WaitFor([] { return false; }, [this](int i_ms) { mp_socket->waitForDisconnected(i_ms); })) {
    case Wait::Done:
        return true;
    case Wait::Exit:
        return false;
    case Wait::Expired:
        break;
    }
    return Fail(QString());
}
