/*
 * Puts a running transfer's progress values on the heap and frees them through the item graph.
 * Attach allocates and binds them; Detach only removes the items, and the handlers from
 * RegisterHandlers do the deleting, so they have to be registered before the first removal.
 */
#include "TransferHeapValues.h"

#include "TransferQueueManager.h"

#include "store/Clock.h"

#include <QDateTime>

namespace {

template <class T>
void Bind(const Item& i_entry, const char* i_type, T* ip_value)
{
    // The item is looked up by address, and live values have distinct addresses, so two transfers
    // never share one.
    i_entry += d.GetType(i_type)->GetItem(Value(ip_value));
}

} // namespace

namespace ProgressValues {

void Attach(TransferDirection i_direction, const Item& i_entry, qint64 i_position)
{
    Bind(i_entry, TypesOf(i_direction).mp_position, new qint64(i_position));
    Bind(i_entry, "bytes_per_second", new qint32(0));
    Bind(i_entry, "last_receipt_time", new QDateTime(Clock::Obj().CurrentDateTime()));
}

void Detach(TransferDirection i_direction, const Item& i_entry)
{
    // No delete here: the handlers free the values, and a second delete would free them twice.
    for (const char* type : {TypesOf(i_direction).mp_position, "bytes_per_second", "last_receipt_time"})
        for (const Item& value : i_entry.GetItems(type))
            value.Remove();
}

} // namespace ProgressValues

// A value of 0, or one that is no number, reads back as a null address and
// frees nothing.
void TransferQueueManager::RegisterHandlers()
{
    // Each handler's pointer type must match what Attach allocated. Speed and time have one type
    // for both directions, the position one per direction.
    const struct {
        const char* mp_type;
        void (TransferQueueManager::*m_handler)(Item);
    } handlers[] = {
        {"write_position", &TransferQueueManager::OnWritePositionRemoved},
        {"read_position", &TransferQueueManager::OnReadPositionRemoved},
        {"bytes_per_second", &TransferQueueManager::OnBytesPerSecondRemoved},
        {"last_receipt_time", &TransferQueueManager::OnLastReceiptTimeRemoved},
    };
    for (const auto& handler : handlers)
        d.GetType(handler.mp_type)
            ->m_itemRemovedEvent.AddHandler(new EventHandler<TransferQueueManager, Item>(this, handler.m_handler));
}

void TransferQueueManager::OnWritePositionRemoved(Item i_item)
{
    delete i_item.AsPtr<qint64>();
}

void TransferQueueManager::OnReadPositionRemoved(Item i_item)
{
    delete i_item.AsPtr<qint64>();
}

void TransferQueueManager::OnBytesPerSecondRemoved(Item i_item)
{
    delete i_item.AsPtr<qint32>();
}

void TransferQueueManager::OnLastReceiptTimeRemoved(Item i_item)
{
    delete i_item.AsPtr<QDateTime>();
}
