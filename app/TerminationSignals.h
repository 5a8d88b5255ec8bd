#pragma once

#include <QObject>

class QSocketNotifier;

// Hands SIGTERM, SIGINT and SIGHUP to the event loop, so that a logout
// without session management, a `kill` or a system shutdown ends the program
// through its normal shutdown, final save included. The signal handler only
// writes one byte into a pipe; a notifier on the pipe's other end emits
// Received() from the event loop. The handler stays in place until the
// process ends: a second signal while the shutdown saves is swallowed and
// cannot cut the save short. One instance at a time.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* ip_parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // True once a signal has reached the event loop.
    bool WasReceived() const;

signals:
    void Received();

private slots:
    void OnPipeReadable();

private:
    QSocketNotifier* mp_notifier = nullptr;
    bool m_received = false;
};
