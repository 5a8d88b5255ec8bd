/*
 * Links handlers and their owner both ways, so whichever is destroyed first detaches itself from
 * the other.
 */
#include "Event.h"

EventHandlerRoot::~EventHandlerRoot()
{
    if (mp_dataHandler)
        mp_dataHandler->m_handlers.erase(this);
}

void EventHandlerRoot::RegisterWith(DataHandler* ip_owner)
{
    mp_dataHandler = ip_owner;
    ip_owner->m_handlers.insert(this);
}

DataHandler::~DataHandler()
{
    RemoveDataHandlers();
    // These handlers outlive the owner, and their destructors would otherwise erase from a dead
    // set.
    for (EventHandlerRoot* handler : m_handlers)
        handler->mp_dataHandler = nullptr;
    m_handlers.clear();
}

void DataHandler::RemoveDataHandlers()
{
    for (EventHandlerRoot* handler : m_handlers)
        handler->m_removed = true;
}
