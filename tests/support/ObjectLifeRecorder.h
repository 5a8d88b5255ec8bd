#pragma once

#include <QObject>
#include <atomic>
#include <thread>
#include <vector>

// Records, in order, every QObject made and destroyed while it lives by the
// thread that made the recorder, through Qt's object hooks. Qt calls the hooks
// from every thread (worker threads' event dispatchers, the D-Bus connection
// thread); objects of other threads are passed over without touching the
// recorder. One recorder at a time.
class ObjectLifeRecorder {
public:
    ObjectLifeRecorder();
    ~ObjectLifeRecorder();
    ObjectLifeRecorder(const ObjectLifeRecorder&) = delete;
    ObjectLifeRecorder& operator=(const ObjectLifeRecorder&) = delete;

    // The position of the live object at this address among those made (the
    // last one made there), or -1.
    int CreationIndex(const QObject* ip_object) const;
    // The position of the first destruction at this address, or -1.
    int DestructionIndex(const QObject* ip_object) const;

private:
    static bool OnRecordingThread();
    static void OnAdded(QObject* ip_object);
    static void OnRemoved(QObject* ip_object);

    std::vector<const QObject*> m_created;
    std::vector<const QObject*> m_destroyed;
    static ObjectLifeRecorder* active;
    // The thread whose objects are recorded; no thread while none records.
    static std::atomic<std::thread::id> recordingThread;
};
