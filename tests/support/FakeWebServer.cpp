/*
 * Answers HTTP requests on a loopback port from the test's own event loop, so nothing is served
 * unless that loop runs. Each accepted socket keeps its unfinished request head in a property on
 * itself; once the blank line is in, the path is recorded and the values given to Serve are sent
 * back.
 */
#include "FakeWebServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

namespace {

// A request head longer than this closes the connection unanswered.
constexpr int kMaxHeadBytes = 64 * 1024;
const char* const kBufferProperty = "lk_requestHead";

} // namespace

FakeWebServer::FakeWebServer(QObject* ip_parent) : QObject(ip_parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeWebServer::OnNewConnection);
}

bool FakeWebServer::Listen()
{
    // Port 0 lets the system pick a free port, so Address means something only after this has
    // succeeded.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeWebServer::Address() const
{
    return QUrl(QString("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void FakeWebServer::Serve(int i_status, const QByteArray& i_body)
{
    m_status = i_status;
    m_body = i_body;
}

bool FakeWebServer::WaitForRequests(int i_count, int i_timeoutMs)
{
    // Waiting runs the event loop, which is what lets Read add paths.
    return QTest::qWaitFor([&] { return m_paths.size() >= i_count; }, i_timeoutMs);
}

void FakeWebServer::OnNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Collects the request head; at its end records the path and answers.
void FakeWebServer::Read(QTcpSocket* ip_socket)
{
    // A head may come in pieces; each is joined to those kept earlier.
    QByteArray head = ip_socket->property(kBufferProperty).toByteArray() + ip_socket->readAll();
    ip_socket->setProperty(kBufferProperty, head);
    if (head.size() > kMaxHeadBytes) {
        ip_socket->abort();
        return;
    }
    if (!head.contains("\r\n\r\n"))
        return;
    ip_socket->setProperty(kBufferProperty, QByteArray());
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // "GET /a HTTP/1.1" gives "/a"; a line without a space gives an empty path.
    m_paths << QString::fromLatin1(requestLine.value(1));
    if (!m_silent)
        Answer(ip_socket);
}

void FakeWebServer::Answer(QTcpSocket* ip_socket)
{
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(m_status) + " Stand-in\r\n";
    answer += "Content-Type: text/plain\r\n";
    answer += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    ip_socket->write(answer + m_body);
    ip_socket->disconnectFromHost();
}
