/*
 * Runs the client program as a child process against a fake server that lives in this process. The
 * constructor fills a profile with free ports and one share; WriteProfile has to store it before
 * Start for the program to find it. Quit and Kill both go through End, which keeps the event loop
 * running until the process is gone.
 */
#include "SharerProcess.h"

#include "ClientProcess.h"
#include "FakeServer.h"

#include <QDir>
#include <QTest>
#include <csignal>

namespace {

// A process start, login or shutdown under a sanitizer on a busy machine.
constexpr int kProcessTimeoutMs = 120000;
constexpr quint32 kSetWaitPort = 2;

} // namespace

SharerProcess::SharerProcess(FakeServer& io_server, const QString& i_user) : m_server(io_server)
{
    QDir().mkpath(ShareFolder());
    m_profile.m_user = i_user;
    m_profile.m_sharedFolders = QStringList(ShareFolder());
    m_profile.m_port = FreeLoopbackPort();
    m_profile.m_obfuscatedPort = FreeLoopbackPort();
}

SharerProcess::~SharerProcess()
{
    Kill();
}

bool SharerProcess::WriteProfile()
{
    return m_home.isValid() && WriteClientProfile(Home(), m_profile);
}

bool SharerProcess::Start()
{
    // Sessions are told apart by number: with 2 counted before the start, a port message from
    // session 0 or 1 belongs to an earlier run and is passed over.
    const int sessionsBefore = m_server.SessionCount();
    mp_process = std::make_unique<QProcess>();
    mp_process->setProcessEnvironment(LoopbackClientEnvironment(Home(), m_server.HostAndPort()));
    mp_process->setProcessChannelMode(QProcess::ForwardedChannels);
    mp_process->start(ClientProgram(), QStringList());
    if (!mp_process->waitForStarted(kProcessTimeoutMs))
        return false;
    return QTest::qWaitFor(
        [&] {
            for (const FakeServer::Frame& frame : m_server.FramesWithCode(kSetWaitPort))
                if (frame.m_session >= sessionsBefore && m_server.SessionUser(frame.m_session) == m_profile.m_user)
                    return true;
            // A program that exits early ends the wait at once, and the check after it turns that
            // into false.
            return !IsRunning();
        },
        kProcessTimeoutMs) &&
           IsRunning();
}

bool SharerProcess::Quit()
{
    return End(SIGTERM);
}

bool SharerProcess::Kill()
{
    return End(SIGKILL);
}

bool SharerProcess::IsRunning() const
{
    return mp_process && mp_process->state() != QProcess::NotRunning;
}

bool SharerProcess::End(int i_signal)
{
    if (!IsRunning())
        return true;
    ::kill(pid_t(mp_process->processId()), i_signal);
    // The event loop runs meanwhile: this process may hold the other end of
    // the program's connections.
    const bool ended = QTest::qWaitFor([&] { return !IsRunning(); }, kProcessTimeoutMs);
    // Taken before the forced kill below, which would change the exit state.
    const bool clean = ended && mp_process->exitStatus() == QProcess::NormalExit && mp_process->exitCode() == 0;
    if (!ended) {
        mp_process->kill();
        mp_process->waitForFinished(kProcessTimeoutMs);
    }
    // A killed process never exits normally, so for SIGKILL it is enough that it ended.
    return i_signal == SIGKILL ? ended : clean;
}
