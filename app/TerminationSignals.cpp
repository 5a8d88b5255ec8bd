#include "TerminationSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe lives as long as the process, as the handler that writes into it.
int signalPipe[2] = {-1, -1};
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Runs inside the signal: only async-signal-safe calls. A full pipe already
// holds a request, so a failed write loses nothing.
extern "C" void OnTerminationSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool OpenPipe()
{
    if (signalPipe[0] >= 0)
        return true;
    return ::pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) == 0;
}

void InstallHandler()
{
    struct sigaction action = {};
    action.sa_handler = &OnTerminationSignal;
    // Restarted system calls: a signal during the save's writes does not fail them.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : handledSignals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : handledSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* ip_parent) : QObject(ip_parent)
{
    if (!OpenPipe())
        return;
    mp_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(mp_notifier, &QSocketNotifier::activated, this, &TerminationSignals::OnPipeReadable);
    InstallHandler();
}

// The handler is left in place: signals that come later only fill the pipe.
TerminationSignals::~TerminationSignals() = default;

bool TerminationSignals::WasReceived() const
{
    return m_received;
}

void TerminationSignals::OnPipeReadable()
{
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (m_received)
        return;
    m_received = true;
    emit Received();
}
