/*
 * Runs a client in a process of its own and drives it from a test over a socket that carries one
 * line of text per command or event. The client side turns commands into calls on the server
 * connection and the messenger, and their signals into event lines. The test side starts the
 * process, waits for it to connect back and searches the lines that arrive, processing events
 * while it waits.
 */
#include "PeerHarness.h"

#include "ClientProcess.h"
#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "store/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

int PeerHarnessClient::Run(quint16 i_controlPort)
{
    PeerHarnessClient client(i_controlPort);
    return QCoreApplication::exec();
}

PeerHarnessClient::PeerHarnessClient(quint16 i_controlPort)
{
    // The peer network declares its own types, the request relayed by the server's among them.
    d.Reset();
    Settings::DeclareTypes();
    Server::CreateData();
    mp_server = std::make_unique<Server>();
    mp_messenger = std::make_unique<PeerMessenger>(std::make_unique<ServerPeerLink>());
    mp_messenger->DataLoaded();
    connect(mp_server.get(), &Server::Connected, this, [this] {
        Emit(QString("loggedin %1 %2").arg(mp_messenger->ListeningPort()).arg(mp_messenger->ObfuscatedListeningPort()));
    });
    connect(mp_messenger.get(), &PeerMessenger::UserInfoRequested, this, [this](QString i_user, PeerRoute i_route) {
        Emit("requested " + i_user);
        // Stands in for the user list's answer.
        MemStream reply;
        // The order and width of the fields are the wire format; the zero byte says that no
        // picture follows, so the numbers come straight after it.
        reply.Write(quint32(PM_USER_INFO_REPLY));
        reply.Write("info of " + Settings::Get("username"));
        reply.Write(quint8(0));
        reply.Write(quint32(2));
        reply.Write(quint32(0));
        reply.Write(quint8(1));
        mp_messenger->SendMessage(i_user, reply, i_route);
    });
    connect(mp_messenger.get(), &PeerMessenger::UserInfoReceived, this,
            [this](QString i_user, QString i_description) { Emit(QString("info %1 %2").arg(i_user, i_description)); });
    connect(mp_messenger.get(), &PeerMessenger::ConnectionToUserFailed, this,
            [this](QString i_user, QString i_kind) { Emit(QString("failed %1 %2").arg(i_user, i_kind)); });
    // Both handlers are in place before connecting, so no early command is missed, and losing the
    // control connection ends the process.
    connect(&m_control, &QTcpSocket::readyRead, this, &PeerHarnessClient::OnCommand);
    connect(&m_control, &QTcpSocket::disconnected, QCoreApplication::instance(), &QCoreApplication::quit);
    m_control.connectToHost(QHostAddress::LocalHost, i_controlPort);
    if (m_control.waitForConnected(10000))
        Emit("ready");
}

PeerHarnessClient::~PeerHarnessClient()
{
    // Both go while the control socket still exists, since their signals lead to Emit, which
    // writes to it.
    mp_messenger.reset();
    mp_server.reset();
}

void PeerHarnessClient::Emit(const QString& i_line)
{
    m_control.write((i_line + "\n").toUtf8());
    m_control.flush();
}

void PeerHarnessClient::OnCommand()
{
    // One signal may bring several commands or part of one; an unfinished line stays in the socket
    // until its newline comes.
    while (m_control.canReadLine()) {
        const QStringList words = QString::fromUtf8(m_control.readLine()).trimmed().split(' ');
        const QString command = words.value(0);
        if (command == "login") {
            Settings::Set("username", words.value(1));
            Settings::Set("password", "secret");
            mp_server->Connect();
        } else if (command == "userinfo") {
            mp_messenger->GetUserInfo(words.value(1));
        } else if (command == "quit") {
            QCoreApplication::quit();
        }
    }
}

PeerHarnessProcess::PeerHarnessProcess(const QString& i_program, const QString& i_serverHostAndPort)
    : m_program(i_program), m_serverHostAndPort(i_serverHostAndPort)
{
}

PeerHarnessProcess::~PeerHarnessProcess()
{
    // Null unless Start got a connection; the process then has three seconds to end by itself
    // before it is killed.
    if (mp_control) {
        mp_control->write("quit\n");
        mp_control->waitForBytesWritten(1000);
    }
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

bool PeerHarnessProcess::Start()
{
    // Listening comes first because the port is passed on the command line.
    if (!m_home.isValid() || !m_controlServer.listen(QHostAddress::LocalHost, 0))
        return false;
    m_process.setProcessEnvironment(LoopbackClientEnvironment(m_home.path(), m_serverHostAndPort));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(m_program, {"--peer-harness", QString::number(m_controlServer.serverPort())});
    QElapsedTimer timer;
    timer.start();
    // A process start under a sanitizer on a busy machine can take many seconds.
    const int startLimitMs = 60000;
    while (!m_controlServer.hasPendingConnections() && timer.elapsed() < startLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The socket belongs to m_controlServer and is not deleted here. The limit applies again to
    // "ready", so a failing Start can take about two minutes.
    mp_control = m_controlServer.nextPendingConnection();
    return mp_control && !WaitFor("ready", startLimitMs).isEmpty();
}

void PeerHarnessProcess::Send(const QString& i_command)
{
    // Needs a Start that succeeded, as mp_control is null before.
    mp_control->write((i_command + "\n").toUtf8());
    mp_control->flush();
}

void PeerHarnessProcess::Drain()
{
    // "info a\nrea" adds the event "info a" and keeps "rea" for the next call.
    m_buffer += mp_control->readAll();
    int end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        m_events << QString::fromUtf8(m_buffer.left(end));
        m_buffer.remove(0, end + 1);
    }
}

// The search begins at the oldest event, so one that came before the call counts, and waiting
// twice for the same prefix returns the same line.
QString PeerHarnessProcess::WaitFor(const QString& i_prefix, int i_timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    int looked = 0;
    for (;;) {
        Drain();
        for (; looked < m_events.size(); ++looked) {
            if (m_events[looked].startsWith(i_prefix))
                return m_events[looked];
        }
        if (timer.elapsed() >= i_timeoutMs)
            return QString();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}
