#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A stand-in for the network's web site, listening on 127.0.0.1 only. It
// records the path of every GET it receives and answers each with the status
// and body the test set, then closes that connection; while silent it reads
// requests but never answers.
class FakeWebServer : public QObject {
    Q_OBJECT

public:
    explicit FakeWebServer(QObject* ip_parent = nullptr);

    bool Listen();
    // "http://127.0.0.1:<port>/", the form of the web site override.
    QUrl Address() const;

    void Serve(int i_status, const QByteArray& i_body);
    void SetSilent(bool i_silent) { m_silent = i_silent; }

    const QStringList& RequestedPaths() const { return m_paths; }
    bool WaitForRequests(int i_count, int i_timeoutMs = 5000);

private:
    void OnNewConnection();
    void Read(QTcpSocket* ip_socket);
    void Answer(QTcpSocket* ip_socket);

    QTcpServer m_server;
    QStringList m_paths;
    int m_status = 200;
    QByteArray m_body;
    bool m_silent = false;
};
