#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>

class PeerMessenger;
class Server;

// One headless client in a process of its own: the server connection and the
// peer messenger without the main window, driven over a line protocol on a
// loopback control connection. Commands: "login <user>", "userinfo <user>",
// "quit". Events: "ready", "loggedin <port> <scrambled port>",
// "info <user> <description>", "requested <user>", "failed <user> <kind>".
// A request for user information is answered with "info of <own name>".
class PeerHarnessClient : public QObject {
public:
    // Runs the client until "quit"; returns the exit status.
    static int Run(quint16 i_controlPort);

private:
    explicit PeerHarnessClient(quint16 i_controlPort);
    ~PeerHarnessClient() override;
    void OnCommand();
    void Emit(const QString& i_line);

    QTcpSocket m_control;
    std::unique_ptr<Server> mp_server;
    std::unique_ptr<PeerMessenger> mp_messenger;
};

// The test's end of one harness process: starts it with its own HOME and
// the server host override, sends commands and waits for events.
class PeerHarnessProcess {
public:
    // i_program is the executable that runs PeerHarnessClient::Run when
    // started with "--peer-harness <port>".
    PeerHarnessProcess(const QString& i_program, const QString& i_serverHostAndPort);
    ~PeerHarnessProcess();
    bool Start();
    void Send(const QString& i_command);
    // Waits for an event line starting with the prefix and returns it. The
    // default is generous: two sanitizer-built processes on a busy machine
    // took over ten seconds for a connect-back.
    QString WaitFor(const QString& i_prefix, int i_timeoutMs = 60000);
    // Every event line received so far.
    const QStringList& Events() const { return m_events; }

private:
    void Drain();

    QString m_program;
    QString m_serverHostAndPort;
    QTemporaryDir m_home;
    QTcpServer m_controlServer;
    QProcess m_process;
    QTcpSocket* mp_control = nullptr;
    QByteArray m_buffer;
    QStringList m_events;
};
