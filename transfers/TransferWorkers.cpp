// Handing a transfer's socket and file to its worker thread, and taking
// them back once the worker has stopped.
#include "TransferQueueManager.h"

#include "DownloadThread.h"
#include "TransferHeapValues.h"
#include "UploadThread.h"

#include <QFile>
#include <QTcpSocket>

namespace {

void Bind(const Item& i_entry, const char* i_type, QObject* ip_object)
{
    i_entry += d.GetType(i_type)->GetItem(Value(ip_object));
}

// Removes the binding and gives back what it pointed to.
template <class T>
T* Unbind(const Item& i_entry, const char* i_type)
{
    const Item binding = i_entry[i_type];
    T* object = binding.AsPtr<T>();
    binding.Remove();
    return object;
}

} // namespace

void TransferQueueManager::StartWorker(TransferDirection i_direction, const Item& i_entry, TransferThread* ip_thread,
                                       qint64 i_startPosition)
{
    const TransferTypes& types = TypesOf(i_direction);
    QTcpSocket* socket = ip_thread->Socket();
    socket->setParent(nullptr);
    socket->disconnect();
    Bind(i_entry, types.mp_socket, socket);
    Bind(i_entry, types.mp_file, ip_thread->File());
    Bind(i_entry, types.mp_thread, ip_thread);
    ProgressValues::Attach(i_direction, i_entry, i_startPosition);
    if (auto* download = qobject_cast<DownloadThread*>(ip_thread))
        connect(download, &DownloadThread::DownloadProgress, this, &TransferQueueManager::OnDownloadProgress);
    if (auto* upload = qobject_cast<UploadThread*>(ip_thread))
        connect(upload, &UploadThread::UploadProgress, this, &TransferQueueManager::OnUploadProgress);
    socket->moveToThread(ip_thread);
    ip_thread->start();
}

// The worker is deleted through the event loop, after the reports it queued
// before it ended: they find no binding and change nothing.
void TransferQueueManager::ReleaseWorker(TransferDirection i_direction, const Item& i_entry)
{
    if (TransferThread* thread = StopAndUnbind(i_direction, i_entry))
        thread->deleteLater();
}

// Only after the wait do the socket and the file belong to this thread again.
TransferThread* TransferQueueManager::StopAndUnbind(TransferDirection i_direction, const Item& i_entry)
{
    const TransferTypes& types = TypesOf(i_direction);
    auto* thread = i_entry[types.mp_thread].AsPtr<TransferThread>();
    if (!thread)
        return nullptr;
    thread->SignalExit();
    thread->wait();
    Unbind<TransferThread>(i_entry, types.mp_thread);
    delete Unbind<QTcpSocket>(i_entry, types.mp_socket);
    delete Unbind<QFile>(i_entry, types.mp_file);
    ProgressValues::Detach(i_direction, i_entry);
    return thread;
}
