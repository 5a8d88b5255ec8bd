/*
 * Logs the addresses of QObjects in order of creation and destruction by putting its own functions
 * into Qt's hook table. Static members lead those functions to the recorder, so they are set
 * before the hooks go in.
 */
#include "ObjectLifeRecorder.h"

#include <QtCore/private/qhooks_p.h>

ObjectLifeRecorder* ObjectLifeRecorder::active = nullptr;
std::atomic<std::thread::id> ObjectLifeRecorder::recordingThread;

ObjectLifeRecorder::ObjectLifeRecorder()
{
    active = this;
    recordingThread = std::this_thread::get_id();
    qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(&ObjectLifeRecorder::OnAdded);
    qtHookData[QHooks::RemoveQObject] = reinterpret_cast<quintptr>(&ObjectLifeRecorder::OnRemoved);
}

ObjectLifeRecorder::~ObjectLifeRecorder()
{
    // A default id matches no running thread, so the callbacks turn away before the rest is
    // undone.
    recordingThread = std::thread::id();
    qtHookData[QHooks::AddQObject] = 0;
    qtHookData[QHooks::RemoveQObject] = 0;
    active = nullptr;
}

// Only the recording thread itself reaches the recorder, and that thread
// alone makes and ends it.
bool ObjectLifeRecorder::OnRecordingThread()
{
    return std::this_thread::get_id() == recordingThread.load();
}

void ObjectLifeRecorder::OnAdded(QObject* ip_object)
{
    if (OnRecordingThread() && active)
        active->m_created.push_back(ip_object);
}

void ObjectLifeRecorder::OnRemoved(QObject* ip_object)
{
    if (OnRecordingThread() && active)
        active->m_destroyed.push_back(ip_object);
}

int ObjectLifeRecorder::CreationIndex(const QObject* ip_object) const
{
    // Searched from the end because a freed address can be used again: found at 2 and 7, it gives
    // 7.
    for (int i = int(m_created.size()) - 1; i >= 0; --i)
        if (m_created[size_t(i)] == ip_object)
            return i;
    return -1;
}

int ObjectLifeRecorder::DestructionIndex(const QObject* ip_object) const
{
    for (size_t i = 0; i < m_destroyed.size(); ++i)
        if (m_destroyed[i] == ip_object)
            return int(i);
    return -1;
}
