/*
 * Turns the signals of one Server into text lines that a test can compare as a whole. The
 * constructor connects a lambda to each signal listed, and each lambda converts its arguments to
 * strings and passes them to the shared record helper, which appends one line to m_lines. The log
 * only observes: it sends nothing back to the Server. Signals emitted before the log is
 * constructed are not in it, so it has to be made before the action under test.
 */
#include "ServerSignalLog.h"

#include "server/Server.h"

namespace {

// Arguments are joined as they are, without quoting, so a comma inside a chat text looks like the
// one between two arguments.
QString Join(const QStringList& i_parts)
{
    return i_parts.join(',');
}

// The 64-bit parameter takes signed and unsigned 32-bit values without loss, and turns a bool into
// 0 or 1.
QString Number(qint64 i_value)
{
    return QString::number(i_value);
}

} // namespace

ServerSignalLog::ServerSignalLog(Server& io_server)
{
    // The lambdas below copy record by value, so it stays usable after the constructor returns;
    // what it holds is the pointer to this log.
    const auto record = [this](const QString& i_name, const QStringList& i_arguments = {}) {
        m_lines << i_name + "(" + Join(i_arguments) + ")";
    };
    Server* s = &io_server;
    // Giving this as the context object ends the connections when the log is destroyed, so the
    // Server may outlive it.
    connect(s, &Server::Connecting, this, [=] { record("Connecting"); });
    connect(s, &Server::ConnectionFailed, this, [=](QString r) { record("ConnectionFailed", {r}); });
    connect(s, &Server::Connected, this, [=] { record("Connected"); });
    connect(s, &Server::Disconnected, this, [=] { record("Disconnected"); });
    connect(s, &Server::SearchRequested, this,
            [=](uint t, QString text, bool w) { record("SearchRequested", {Number(t), text, Number(w)}); });
    connect(s, &Server::RoomChat, this, [=](QString r, QString u, QString t) { record("RoomChat", {r, u, t}); });
    connect(s, &Server::PrivateChat, this, [=](QString u, QString t, time_t time, bool f) {
        record("PrivateChat", {u, t, Number(qint64(time)), Number(f)});
    });
    connect(s, &Server::PrivateChatSent, this, [=](QString u, QString t) { record("PrivateChatSent", {u, t}); });
    connect(s, &Server::IndirectPeerConnectionFailure, this,
            [=](uint t) { record("IndirectPeerConnectionFailure", {Number(t)}); });
    connect(s, &Server::DNetParentMinSpeed, this, [=](int v) { record("DNetParentMinSpeed", {Number(v)}); });
    connect(s, &Server::DNetParentSpeedConnectionRatio, this,
            [=](int v) { record("DNetParentSpeedConnectionRatio", {Number(v)}); });
    // Each parent becomes one argument of the form name@address:port, in the container's own
    // order. An empty list is recorded as "DNetPossibleParents()".
    connect(s, &Server::DNetPossibleParents, this, [=](DNetParentList& i_parents) {
        QStringList parents;
        for (const auto& parent : i_parents)
            parents << QString("%1@%2:%3").arg(parent.first).arg(parent.second.m_address).arg(parent.second.m_port);
        record("DNetPossibleParents", parents);
    });
    // Only the number of unread bytes is recorded, not the bytes themselves.
    connect(s, &Server::DNetMessage, this,
            [=](MemStream& i_message) { record("DNetMessage", {Number(i_message.GetPendingReadLength())}); });
    connect(s, &Server::DNetDeliveryReport, this, [=](int v) { record("DNetDeliveryReport", {Number(v)}); });
    connect(s, &Server::DNetReset, this, [=] { record("DNetReset"); });
    connect(s, &Server::ReceivedUserStats, this, [=](QString u, UserStats st) {
        record("ReceivedUserStats", {u, Number(st.m_averageSpeed), Number(st.m_sharedFileCount)});
    });
    connect(s, &Server::WishListWait, this, [=](uint v) { record("WishListWait", {Number(v)}); });
    connect(s, &Server::AddUserResponse, this, [=](QString u, bool a) { record("AddUserResponse", {u, Number(a)}); });
    connect(s, &Server::ReceivedOwnPrivilegesStatus, this,
            [=](int v) { record("ReceivedOwnPrivilegesStatus", {Number(v)}); });
    connect(s, &Server::SearchCorrelations, this, [=](QString t) { record("SearchCorrelations", {t}); });
    connect(s, &Server::PrivateRoomAddEnabled, this, [=](bool e) { record("PrivateRoomAddEnabled", {Number(e)}); });
    connect(s, &Server::DirectFileSearch, this,
            [=](QString u, quint32 t, QString text) { record("DirectFileSearch", {u, Number(t), text}); });
    connect(s, &Server::AdminMessage, this, [=](QString t) { record("AdminMessage", {t}); });
    connect(s, &Server::LoggedInElsewhere, this, [=] { record("LoggedInElsewhere"); });
    connect(s, &Server::PasswordChanged, this, [=](QString p) { record("PasswordChanged", {p}); });
    // The address is recorded as one decimal number, not in dotted form.
    connect(s, &Server::UserAddressReceived, this, [=](QString u, quint32 a, int p, int o) {
        record("UserAddressReceived", {u, Number(a), Number(p), Number(o)});
    });
    connect(s, &Server::UPnPDiscoveryRequested, this, [=] { record("UPnPDiscoveryRequested"); });
    // The socket is left out of the line, since a pointer value differs from run to run and could
    // not be compared.
    connect(s, &Server::UPnPPortMappingRequested, this,
            [=](QTcpSocket*, int p) { record("UPnPPortMappingRequested", {Number(p)}); });
    connect(s, &Server::NatPMPPortMappingRequested, this,
            [=](int p) { record("NatPMPPortMappingRequested", {Number(p)}); });
}
