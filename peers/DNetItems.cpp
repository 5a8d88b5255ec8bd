/*
 * Keeps the tree's variables as named items with a connected value, and holds the small socket and
 * log helpers that the rest of the tree code shares.
 */
#include "DNetItems.h"

#include "store/Log.h"

#include <QTcpSocket>

namespace DNetItems {

namespace {

Item Global(const char* ip_name)
{
    return d.GetType("dnet_global")->GetItem(Value(ip_name));
}

} // namespace

Item VariableValue(const char* ip_name)
{
    return d.GetType("dnet_global")->HasItem(Value(ip_name))["dnet_value"];
}

bool HasVariable(const char* ip_name)
{
    return VariableValue(ip_name).IsNotNull();
}

QString Variable(const char* ip_name)
{
    const Item value = VariableValue(ip_name);
    // An unset variable reads as an empty string, so a caller that must tell unset from empty asks
    // HasVariable.
    return value.IsNull() ? QString() : value.AsString();
}

void SetVariable(const char* ip_name, const Value& i_value)
{
    Global(ip_name).Connect(d.GetType("dnet_value")->GetItem(i_value));
}

void ClearVariable(const char* ip_name)
{
    Global(ip_name).Disconnect("dnet_value");
}

bool Names(const Item& i_item, const QTcpSocket* ip_socket)
{
    return i_item.IsNotNull() && i_item.GetValue() == Value(ip_socket);
}

void LogDNet(int i_level, const QString& i_text)
{
    Log(QStringLiteral("Distributed Network"), i_level, i_text);
}

void DiscardSocket(QTcpSocket* ip_socket)
{
    // Signals are cut first so that the abort cannot run a closing slot, and deletion is deferred
    // because the caller may be inside a slot of this very socket.
    ip_socket->disconnect();
    ip_socket->abort();
    ip_socket->deleteLater();
}

} // namespace DNetItems
