#include "PeerListener.h"

#include "PeerItems.h"

#include <QHostAddress>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kAcceptsPerTurn = 64;
// Waiting connections closed at most when descriptors run out.
constexpr int kShedPerFailure = 1024;

int OpenSpareDescriptor()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool IsExhaustion(int i_error)
{
    return i_error == EMFILE || i_error == ENFILE || i_error == ENOBUFS || i_error == ENOMEM;
}

// Failures that concern one connection only, which is gone; the next may do.
bool IsOneConnectionOnly(int i_error)
{
    return i_error == ECONNABORTED || i_error == EPROTO || i_error == EINTR;
}

} // namespace

PeerListener::PeerListener(const QString& i_name, QObject* ip_parent)
    : QObject(ip_parent), m_name(i_name), m_spareDescriptor(OpenSpareDescriptor())
{
    m_resumeTimer.setSingleShot(true);
    m_resumeTimer.setInterval(kResumeDelayMs);
    connect(&m_resumeTimer, &QTimer::timeout, this, &PeerListener::OnResume);
}

PeerListener::~PeerListener()
{
    Close();
    if (m_spareDescriptor >= 0)
        ::close(m_spareDescriptor);
}

bool PeerListener::Listen(quint16 i_port)
{
    Close();
    if (!m_server.listen(QHostAddress::AnyIPv4, i_port))
        return false;
    m_server.pauseAccepting();
    mp_notifier = std::make_unique<QSocketNotifier>(m_server.socketDescriptor(), QSocketNotifier::Read);
    connect(mp_notifier.get(), &QSocketNotifier::activated, this, &PeerListener::OnReadable);
    return true;
}

void PeerListener::Close()
{
    m_resumeTimer.stop();
    mp_notifier.reset();
    m_server.close();
}

// Takes the connections waiting on the port, a bounded number per turn of
// the event loop, so that a flood of connections cannot hold it; the rest
// wait for the next turn.
void PeerListener::OnReadable()
{
    const int listener = int(m_server.socketDescriptor());
    for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
        const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (accepted < 0) {
            const int error = errno;
            if (IsOneConnectionOnly(error))
                continue;
            if (error != EAGAIN && error != EWOULDBLOCK)
                OnAcceptFailed(error);
            return;
        }
        auto* socket = new QTcpSocket(&m_server);
        if (!socket->setSocketDescriptor(accepted)) {
            ::close(accepted);
            delete socket;
            continue;
        }
        emit NewConnection(socket);
        if (!mp_notifier || !mp_notifier->isEnabled())
            return;
    }
}

// Out of descriptors, the connections waiting on the port are the ones that
// go; either way accepting rests a moment.
void PeerListener::OnAcceptFailed(int i_error)
{
    mp_notifier->setEnabled(false);
    QString line = QString("Accepting on the %1 listening port failed: %2").arg(m_name, std::strerror(i_error));
    const bool exhausted = IsExhaustion(i_error);
    if (exhausted)
        line += QString("; %1 waiting connections closed").arg(ShedWaitingConnections());
    PeerItems::LogPeer(1, line + QString("; accepting again in %1 ms").arg(kResumeDelayMs));
    m_resumeTimer.start();
    if (exhausted)
        emit DescriptorsExhausted();
}

void PeerListener::OnResume()
{
    if (mp_notifier)
        mp_notifier->setEnabled(true);
}

// The spare descriptor makes room for one accept at a time; it is taken back
// as soon as the port is empty.
int PeerListener::ShedWaitingConnections()
{
    if (m_spareDescriptor >= 0) {
        ::close(m_spareDescriptor);
        m_spareDescriptor = -1;
    }
    const int listener = int(m_server.socketDescriptor());
    int closed = 0;
    for (int accepted; closed < kShedPerFailure && (accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;
         ++closed)
        ::close(accepted);
    m_spareDescriptor = OpenSpareDescriptor();
    return closed;
}
