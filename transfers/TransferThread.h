#pragma once

#include "Throttle.h"
#include "TransferMeters.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <functional>
#include <vector>

class QFile;
class QTcpSocket;
class SpeedLimit;
class TransferClock;

// How long a worker waits for its peer: a number of attempts of a given
// length each, 30 of 1000 ms unless a test shortens them.
struct TransferWaits {
    int m_attempts = 30;
    int m_attemptMs = 1000;
};

// What the two transfer workers share: the socket and the file they are
// handed (owned by neither), the exit flag under its own mutex, the error
// text, one buffer for the whole run, the bounded waits on the socket, the
// throttle and the speed and progress meters.
//
// Data moves in chunks of kChunkSize: a download writes only whole chunks
// (or the file's last, shorter one), so an interrupted one resumes at a
// chunk boundary. A step is one chunk while a speed limit applies, so the
// throttle paces as finely as ever; without a limit a step moves up to
// kStepChunks chunks with one file access and one socket write, which is
// what keeps a fast connection from being held back by per-chunk calls.
// The peer sees the same byte stream either way. A worker never touches the
// item graph; at its end it gives the socket back to the thread that made it.
class TransferThread : public QThread {
    Q_OBJECT

public:
    static constexpr qint64 kChunkSize = 8192;
    static constexpr qint64 kStepChunks = 64;

    // Made on the GUI thread, without a parent. The limit, when not null,
    // is the direction's shared speed limit; the clock is the system's.
    TransferThread(QTcpSocket* ip_socket, QFile* ip_file, SpeedLimit* ip_limit);

    // Set before start(): the clock and the waits (tests shorten them).
    void SetClock(TransferClock& io_clock);
    // Set before start(): the limit to pace by (null: never throttled).
    void SetSpeedLimit(SpeedLimit* ip_limit);
    void SetWaits(const TransferWaits& i_waits) { m_waits = i_waits; }

    // The exit flag only ever goes from false to true.
    void SignalExit();
    bool AskedToExit() const;

    QTcpSocket* Socket() const { return mp_socket; }
    QFile* File() const { return mp_file; }
    const QString& ErrorText() const { return m_error; }

protected:
    enum class Wait { Done, Expired, Exit };

    // Up to the configured attempts, in short slices that each look at the
    // exit flag first, until i_done() holds or the socket is not connected.
    Wait WaitFor(const std::function<bool()>& i_done, const std::function<void(int)>& i_waitSlice);
    Wait WaitForReadable();
    // Reads exactly i_count bytes into io_buffer; on failure the error text
    // starts with i_waitFailure or the read failure.
    bool ReadExactly(char* op_buffer, qint64 i_count, const QString& i_waitFailure);

    bool Fail(const QString& i_text);
    bool FailWithSocketError(const QString& i_text);
    bool FailWithFileError(const QString& i_text);

    // The throttle before a chunk; restarts the speed measurement on a new
    // limit. False when the worker was asked to stop meanwhile.
    bool PaceNextChunk();
    // After a chunk: owed, measured, and the progress when it is due.
    void CountChunk(qint64 i_bytes);
    // The most the next step may move, once PaceNextChunk() has read the
    // limit: one chunk under a limit, the whole buffer without one.
    qint64 StepSize() const;
    void StartMeasuring();
    // Gives the socket back to the thread that made this worker.
    void HandBackSocket();

    QTcpSocket* const mp_socket;
    QFile* const mp_file;
    std::vector<char> m_buffer;
    TransferClock* mp_clock;
    Throttle m_throttle;
    SpeedMeter m_speed;
    ProgressGate m_progress;
    TransferWaits m_waits;
    QString m_error;

private:
    QThread* const mp_homeThread;
    mutable QMutex m_exitMutex;
    bool m_exitRequested = false;
};
