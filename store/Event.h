#pragma once

#include "Item.h"

#include <absl/container/btree_set.h>
#include <absl/container/inlined_vector.h>
#include <vector>

class DataHandler;
class Type;

// What a connection event passes: the end whose type's event is notified first.
struct ConnectionInfo {
    Item m_thisEnd;
    Item m_otherEnd;
};

// Base of every handler. A handler whose m_removed is set is never called
// again; the event or path registration that holds it deletes it later.
class EventHandlerRoot {
public:
    EventHandlerRoot() = default;
    EventHandlerRoot(const EventHandlerRoot&) = delete;
    EventHandlerRoot& operator=(const EventHandlerRoot&) = delete;
    virtual ~EventHandlerRoot();

    bool m_removed = false;

protected:
    void RegisterWith(DataHandler* ip_owner);

private:
    friend class DataHandler;
    DataHandler* mp_dataHandler = nullptr;
};

template <class T>
class EventHandlerBase : public EventHandlerRoot {
public:
    virtual void Handle(T i_argument) = 0;
};

// Base of every owner of handlers. Destroying it flags all its handlers.
class DataHandler {
public:
    DataHandler() = default;
    DataHandler(const DataHandler&) = delete;
    DataHandler& operator=(const DataHandler&) = delete;
    virtual ~DataHandler();

    void RemoveDataHandlers();

private:
    friend class EventHandlerRoot;
    absl::btree_set<EventHandlerRoot*> m_handlers;
};

// Binds a member function of an owner (derived from DataHandler) to an event.
template <class Owner, class T>
class EventHandler : public EventHandlerBase<T> {
public:
    using Function = void (Owner::*)(T);
    EventHandler(Owner* ip_owner, Function i_function) : mp_owner(ip_owner), m_function(i_function)
    {
        this->RegisterWith(static_cast<DataHandler*>(ip_owner));
    }
    void Handle(T i_argument) override { (mp_owner->*m_function)(i_argument); }

private:
    Owner* mp_owner;
    Function m_function;
};

// An event of the store. It owns its handlers; a flagged handler is deleted at
// its turn in a notification, but never while any notification of this event
// that may still hold it is running.
template <class T>
class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event()
    {
        for (EventHandlerBase<T>* handler : m_handlers)
            delete handler;
        for (EventHandlerBase<T>* handler : m_pendingDelete)
            delete handler;
    }

    void AddHandler(EventHandlerBase<T>* ip_handler) { m_handlers.insert(ip_handler); }
    size_t HandlerCount() const { return m_handlers.size(); }

    void Notify(T& i_argument)
    {
        if (m_handlers.empty())
            return;
        absl::InlinedVector<EventHandlerBase<T>*, 8> snapshot(m_handlers.begin(), m_handlers.end());
        DepthGuard guard(*this);
        for (EventHandlerBase<T>* handler : snapshot) {
            if (handler->m_removed) {
                if (m_handlers.erase(handler) == 1)
                    m_pendingDelete.push_back(handler);
                continue;
            }
            T copy = i_argument;
            handler->Handle(copy);
        }
    }

private:
    struct DepthGuard {
        explicit DepthGuard(Event& i_event) : m_event(i_event) { ++m_event.m_depth; }
        ~DepthGuard()
        {
            if (--m_event.m_depth == 0 && !m_event.m_pendingDelete.empty()) {
                std::vector<EventHandlerBase<T>*> doomed;
                doomed.swap(m_event.m_pendingDelete);
                for (EventHandlerBase<T>* handler : doomed)
                    delete handler;
            }
        }
        Event& m_event;
    };

    absl::btree_set<EventHandlerBase<T>*> m_handlers;
    std::vector<EventHandlerBase<T>*> m_pendingDelete;
    int m_depth = 0;
};
