/*
 * Plays a UPnP internet gateway on loopback: it serves a device description over HTTP and answers
 * SOAP port mapping actions from a map in memory. OnNewConnection hooks up each socket,
 * OnReadyRead waits until a whole request is there, and Answer parses it, logs it in m_requests
 * and routes control requests to Control. Control runs the action and wraps its fields or its
 * error code in an envelope. A connection carries one request and is closed after the answer.
 */
#include "support/FakeGateway.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>

namespace {

// Limit for head and body together; OnReadyRead drops a connection that goes beyond it without an
// answer.
const int kMaxRequestBytes = 64 * 1024;
const char* const kServiceType = "urn:schemas-upnp-org:service:WANIPConnection:1";

// The WANIPConnection service sits in the third nested device, so a client has to walk the device
// lists to find it. Its controlURL must stay equal to ControlPath, or its actions would get a 404.
QByteArray Description()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\"?>\r\n"
        "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
        "<specVersion><major>1</major><minor>0</minor></specVersion>"
        "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
        "<friendlyName>Loopback gateway</friendlyName>"
        "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
        "<serviceList><service>"
        "<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
        "<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>"
        "<controlURL>/ctl/CmnIfCfg</controlURL><eventSubURL>/evt/CmnIfCfg</eventSubURL>"
        "<SCPDURL>/WANCfg.xml</SCPDURL></service></serviceList>"
        "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
        "<serviceList><service>"
        "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
        "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
        "<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL>"
        "<SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>"
        "</device></deviceList></device></deviceList></device></root>\r\n");
}

QByteArray Envelope(const QByteArray& i_body)
{
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
           + i_body + "</s:Body></s:Envelope>\r\n";
}

// The code is what tells one failure from another; the description text is the same for all of
// them.
QByteArray Fault(int i_code)
{
    return Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                    "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>"
                    + QByteArray::number(i_code) + "</errorCode><errorDescription>Error</errorDescription>"
                    "</UPnPError></detail></s:Fault>");
}

// The element is named after the action: AddPortMapping is answered with
// "u:AddPortMappingResponse".
QByteArray ActionResponse(const QString& i_action, const QByteArray& i_fields = QByteArray())
{
    return Envelope("<u:" + i_action.toLatin1() + "Response xmlns:u=\"" + kServiceType + "\">" + i_fields + "</u:"
                    + i_action.toLatin1() + "Response>");
}

QString HeaderValue(const QString& i_head, const QString& i_name)
{
    // The multiline option lets the anchors match at every line of the head, and the trailing
    // blanks take in the carriage return, so "Content-Length: 12" gives "12". A header that is
    // absent gives an empty string, which toInt turns into 0.
    const QRegularExpression line("^" + QRegularExpression::escape(i_name) + ":\\s*(.*?)\\s*$",
                                  QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    return line.match(i_head).captured(1);
}

QMap<QString, QString> Arguments(const QString& i_body)
{
    QMap<QString, QString> arguments;
    // Takes elements whose name starts with "New", in two shapes: with text, as in
    // <NewProtocol>TCP</NewProtocol>, captured in groups 1 and 2, or self-closing, as in
    // <NewRemoteHost/>, captured in group 3 and stored with a null value. The action element
    // around them does not match.
    static const QRegularExpression element("<(New\\w+)>([^<]*)</\\1>|<(New\\w+)\\s*/>");
    auto it = element.globalMatch(i_body);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1).isEmpty())
            arguments.insert(match.captured(3), QString());
        else
            arguments.insert(match.captured(1), match.captured(2));
    }
    return arguments;
}

QString Key(const FakeGateway::Request& i_request)
{
    // Port and protocol together identify a mapping, as in "6000/TCP", so the same port can be
    // mapped once more for UDP.
    return i_request.m_arguments.value("NewExternalPort") + "/" + i_request.m_arguments.value("NewProtocol");
}

} // namespace

FakeGateway::FakeGateway(QObject* ip_parent)
    : QObject(ip_parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeGateway::OnNewConnection);
}

bool FakeGateway::Listen()
{
    // Port 0 lets the system pick a free one, so DescriptionUrl is of use only after this has
    // succeeded.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString FakeGateway::DescriptionUrl() const
{
    return QString("http://127.0.0.1:%1/rootDesc.xml").arg(m_server.serverPort());
}

QString FakeGateway::ControlPath() const
{
    return QStringLiteral("/ctl/IPConn");
}

void FakeGateway::OnNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, &FakeGateway::OnReadyRead);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Waits for the whole request (head and a body of Content-Length bytes), then answers it.
void FakeGateway::OnReadyRead()
{
    QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender());
    // Peeking leaves the bytes in place, so a request that arrives in pieces is examined from its
    // start each time. The extra byte tells a request of exactly the limit, which passes, from a
    // longer one.
    const QByteArray pending = socket->peek(kMaxRequestBytes + 1);
    if (pending.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    const int headEnd = pending.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QByteArray head = pending.left(headEnd);
    const int bodyLength = HeaderValue(QString::fromLatin1(head), "Content-Length").toInt();
    // The 4 is the blank line that ends the head: a head of 120 bytes with a body of 30 needs 154
    // bytes. Until they are there, the next readyRead tries again.
    if (bodyLength < 0 || pending.size() < headEnd + 4 + bodyLength)
        return;
    // Takes the request out of the buffer before it is answered, so a later readyRead does not
    // find it again.
    socket->read(headEnd + 4 + bodyLength);
    Answer(socket, head, pending.mid(headEnd + 4, bodyLength));
}

void FakeGateway::Answer(QTcpSocket* ip_socket, const QByteArray& i_head, const QByteArray& i_body)
{
    const QString head = QString::fromLatin1(i_head);
    // value() gives an empty string for a part that is absent, so a malformed request line ends in
    // the 404 branch.
    const QStringList requestLine = head.section("\r\n", 0, 0).split(' ');
    Request request;
    request.m_method = requestLine.value(0);
    request.m_path = requestLine.value(1);
    // The header holds the service type and the action joined by '#', usually in quotes; the
    // quotes go first, then the two halves are split.
    const QString soapAction = HeaderValue(head, "SOAPAction").remove('"');
    request.m_serviceType = soapAction.section('#', 0, 0);
    request.m_action = soapAction.section('#', 1);
    request.m_arguments = Arguments(QString::fromUtf8(i_body));
    // Logged before routing, so requests that end in a 404 are recorded too.
    m_requests.append(request);

    int status = 200;
    QByteArray body;
    if (request.m_method == "GET" && request.m_path == "/rootDesc.xml")
        body = Description();
    else if (request.m_method == "POST" && request.m_path == ControlPath())
        body = Control(request, status);
    else
        status = 404;
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Internal Server Error";
    ip_socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n"
                     "Content-Type: text/xml; charset=\"utf-8\"\r\nConnection: close\r\n"
                     "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // The socket closes only after the pending bytes are written; its disconnected signal then
    // deletes it.
    ip_socket->disconnectFromHost();
}

QByteArray FakeGateway::Control(const Request& i_request, int& o_status)
{
    // An error of 0 means success. Any other goes out as HTTP 500 with the code in a SOAP fault,
    // and an unknown action gets 401.
    int error = 0;
    QByteArray fields;
    if (i_request.m_action == "AddPortMapping")
        error = AddPortMapping(i_request);
    else if (i_request.m_action == "DeletePortMapping")
        error = DeletePortMapping(i_request);
    else if (i_request.m_action == "GetSpecificPortMappingEntry")
        fields = SpecificEntry(i_request, error);
    else
        error = 401;
    o_status = error == 0 ? 200 : 500;
    return error == 0 ? ActionResponse(i_request.m_action, fields) : Fault(error);
}

int FakeGateway::AddPortMapping(const Request& i_request)
{
    // Each call uses up one queued value, and 0 lets the call through: with 0 and 501 queued, the
    // first addition goes on as normal and the second fails with 501, leaving the mappings as they
    // were.
    const int forced = m_addErrors.isEmpty() ? 0 : m_addErrors.takeFirst();
    if (forced != 0)
        return forced;
    // A port and protocol already mapped are refused even for the same client, and the existing
    // mapping stays.
    if (m_mappings.contains(Key(i_request)))
        return 718;
    m_mappings.insert(Key(i_request), {i_request.m_arguments.value("NewInternalClient"),
                                       i_request.m_arguments.value("NewInternalPort"),
                                       i_request.m_arguments.value("NewPortMappingDescription")});
    return 0;
}

int FakeGateway::DeletePortMapping(const Request& i_request)
{
    // remove returns how many entries it took out, so deleting an unknown mapping gives 714.
    return m_mappings.remove(Key(i_request)) > 0 ? 0 : 714;
}

QByteArray FakeGateway::SpecificEntry(const Request& i_request, int& o_error)
{
    if (!m_mappings.contains(Key(i_request))) {
        o_error = 714;
        return QByteArray();
    }
    // Only client, port and description come from the stored mapping; the entry is reported as
    // enabled with a lease of 0 whatever the request that added it said.
    const Mapping mapping = m_mappings.value(Key(i_request));
    o_error = 0;
    return "<NewInternalPort>" + mapping.m_internalPort.toUtf8() + "</NewInternalPort><NewInternalClient>"
           + mapping.m_client.toUtf8() + "</NewInternalClient><NewEnabled>1</NewEnabled>"
           "<NewPortMappingDescription>" + mapping.m_description.toUtf8()
           + "</NewPortMappingDescription><NewLeaseDuration>0</NewLeaseDuration>";
}
