/*
 * Gives a transfer worker its bounded socket waits, exact reads, pacing and error reporting. Waits
 * are cut into short slices so that an exit request from another thread is noticed soon, and a
 * failed step stores its text and returns false. Measuring starts before the first chunk; each
 * step is then paced, sized, moved and counted.
 */
#include "TransferThread.h"

#include "SpeedLimit.h"
#include "TransferClock.h"

#include <QFile>
#include <QMutexLocker>
#include <QTcpSocket>
#include <algorithm>

namespace {

// The longest a wait on the socket goes on before the exit flag is looked at.
constexpr int kWaitSliceMs = 100;

} // namespace

// The buffer is allocated once, 8192 * 64 = 524288 bytes. The constructing thread is remembered as
// the one the socket returns to.
TransferThread::TransferThread(QTcpSocket* ip_socket, QFile* ip_file, SpeedLimit* ip_limit)
    : mp_socket(ip_socket),
      mp_file(ip_file),
      m_buffer(size_t(kChunkSize * kStepChunks)),
      mp_clock(&TransferClock::System()),
      m_throttle(ip_limit, mp_clock),
      mp_homeThread(QThread::currentThread())
{
}

void TransferThread::SetClock(TransferClock& io_clock)
{
    mp_clock = &io_clock;
    // The throttle holds its own clock pointer, so both must change together.
    m_throttle.SetClock(mp_clock);
}

void TransferThread::SetSpeedLimit(SpeedLimit* ip_limit)
{
    m_throttle = Throttle(ip_limit, mp_clock);
}

void TransferThread::SignalExit()
{
    QMutexLocker lock(&m_exitMutex);
    m_exitRequested = true;
}

bool TransferThread::AskedToExit() const
{
    QMutexLocker lock(&m_exitMutex);
    return m_exitRequested;
}

TransferThread::Wait TransferThread::WaitFor(const std::function<bool()>& i_done,
                                             const std::function<void(int)>& i_waitSlice)
{
    // A lost connection also ends the wait as Done, so callers must check for themselves whether
    // anything arrived.
    const auto over = [&] { return i_done() || mp_socket->state() != QAbstractSocket::ConnectedState; };
    for (int attempt = 0; attempt < m_waits.m_attempts; ++attempt) {
        for (int waited = 0; waited < m_waits.m_attemptMs; waited += kWaitSliceMs) {
            if (over())
                return Wait::Done;
            if (AskedToExit()) {
                Fail("Exit requested.");
                return Wait::Exit;
            }
            // The last slice is cut to fit: an attempt of 250 ms waits 100, 100 and 50.
            i_waitSlice(std::min(kWaitSliceMs, m_waits.m_attemptMs - waited));
        }
    }
    // The condition may have come true during the last slice, so it gets one more look.
    return over() ? Wait::Done : Wait::Expired;
}

TransferThread::Wait TransferThread::WaitForReadable()
{
    return WaitFor([this] { return mp_socket->bytesAvailable() > 0; },
                   [this](int i_ms) { mp_socket->waitForReadyRead(i_ms); });
}

bool TransferThread::ReadExactly(char* op_buffer, qint64 i_count, const QString& i_waitFailure)
{
    for (qint64 filled = 0; filled < i_count;) {
        if (mp_socket->bytesAvailable() == 0) {
            if (WaitForReadable() == Wait::Exit)
                return false;
            // Still nothing to read means the wait ran out or the connection ended; bytes buffered
            // before a disconnect are read first.
            if (mp_socket->bytesAvailable() == 0)
                return FailWithSocketError(i_waitFailure);
        }
        const qint64 read = mp_socket->read(op_buffer + filled, i_count - filled);
        if (read < 0)
            return FailWithSocketError("Socket read failed. Error string: ");
        filled += read;
    }
    return true;
}

bool TransferThread::Fail(const QString& i_text)
{
    m_error = i_text;
    return false;
}

bool TransferThread::FailWithSocketError(const QString& i_text)
{
    return Fail(i_text + mp_socket->errorString());
}

bool TransferThread::FailWithFileError(const QString& i_text)
{
    return Fail(i_text + mp_file->errorString());
}

bool TransferThread::PaceNextChunk()
{
    switch (m_throttle.BeforeChunk([this] { return AskedToExit(); })) {
    case Throttle::Step::Exit:
        return Fail("Exit requested.");
    case Throttle::Step::LimitChanged:
        // Bytes moved under the old limit would otherwise distort the speed measured under the new
        // one.
        m_speed.Restart(mp_clock->NowMs());
        return true;
    case Throttle::Step::Go:
        break;
    }
    return true;
}

void TransferThread::CountChunk(qint64 i_bytes)
{
    m_speed.Add(i_bytes);
    m_throttle.AfterChunk(i_bytes);
}

qint64 TransferThread::StepSize() const
{
    return m_throttle.Limited() ? kChunkSize : qint64(m_buffer.size());
}

void TransferThread::StartMeasuring()
{
    const qint64 now = mp_clock->NowMs();
    m_speed.Restart(now);
    m_progress.Restart(now);
    m_throttle.Start();
}

void TransferThread::HandBackSocket()
{
    // Qt lets an object be moved only from the thread it lives in, so this must run on the
    // worker's own thread.
    mp_socket->moveToThread(mp_homeThread);
}
