/*
 * Turns events of single types and of the whole store into text lines, kept in m_lines in the
 * order the handlers run. WatchType and WatchStore subscribe the On methods, which format their
 * item or connection and pass it through Record. A type and the store can be watched together: the
 * "store" prefix then tells the two sources apart, and the list shows which was told first.
 */
#pragma once

#include "store/Data.h"

#include <QString>
#include <QStringList>
#include <functional>

// Records store events as readable lines ("added user:a", "connected user:a>room:r")
// so tests can compare whole sequences.
class EventRecorder : public DataHandler {
public:
    QStringList m_lines;
    // Runs inside the event being recorded, so a test can look at the store at that very moment.
    // It may stay empty.
    std::function<void(const QString&)> m_onLine;

    static QString Name(const Item& i_item)
    {
        return QString::fromStdString(i_item.GetType()->Name()) + ":" + QString::fromStdString(i_item.AsStdString());
    }

    void WatchType(Type* ip_type)
    {
        ip_type->m_itemAddedEvent.AddHandler(new EventHandler<EventRecorder, Item>(this, &EventRecorder::OnAdded));
        ip_type->m_itemRemovedEvent.AddHandler(new EventHandler<EventRecorder, Item>(this, &EventRecorder::OnRemoved));
        ip_type->m_connectedEvent.AddHandler(
            new EventHandler<EventRecorder, ConnectionInfo>(this, &EventRecorder::OnConnected));
        ip_type->m_disconnectedEvent.AddHandler(
            new EventHandler<EventRecorder, ConnectionInfo>(this, &EventRecorder::OnDisconnected));
    }

    void WatchStore(Data& io_data)
    {
        io_data.m_itemAddedEvent.AddHandler(new EventHandler<EventRecorder, Item>(this, &EventRecorder::OnStoreAdded));
        io_data.m_itemRemovedEvent.AddHandler(
            new EventHandler<EventRecorder, Item>(this, &EventRecorder::OnStoreRemoved));
        io_data.m_connectedEvent.AddHandler(
            new EventHandler<EventRecorder, ConnectionInfo>(this, &EventRecorder::OnStoreConnected));
        io_data.m_disconnectedEvent.AddHandler(
            new EventHandler<EventRecorder, ConnectionInfo>(this, &EventRecorder::OnStoreDisconnected));
    }

    void Record(const QString& i_line)
    {
        // The line is added before the callback runs, so the callback finds it in m_lines, and
        // lines from events it sets off itself come after it.
        m_lines << i_line;
        if (m_onLine)
            m_onLine(i_line);
    }

    void OnAdded(Item i_item) { Record("added " + Name(i_item)); }
    void OnRemoved(Item i_item) { Record("removed " + Name(i_item)); }
    void OnConnected(ConnectionInfo i_info) { Record("connected " + Pair(i_info)); }
    void OnDisconnected(ConnectionInfo i_info) { Record("disconnected " + Pair(i_info)); }
    void OnStoreAdded(Item i_item) { Record("store added " + Name(i_item)); }
    void OnStoreRemoved(Item i_item) { Record("store removed " + Name(i_item)); }
    void OnStoreConnected(ConnectionInfo i_info) { Record("store connected " + Pair(i_info)); }
    void OnStoreDisconnected(ConnectionInfo i_info) { Record("store disconnected " + Pair(i_info)); }
    // Neither watch method subscribes this one; a test has to attach it itself.
    void OnPath(Item i_root) { Record("path " + Name(i_root)); }

private:
    // The end that reports the connection comes first, so the same link seen from its other end
    // reads the other way round.
    static QString Pair(const ConnectionInfo& i_info) { return Name(i_info.m_thisEnd) + ">" + Name(i_info.m_otherEnd); }
};
