#pragma once

#include <QObject>
#include <vector>

// Records, in order, every QObject made and destroyed in the program while it
// lives, through Qt's object hooks. One recorder at a time.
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
    static void OnAdded(QObject* ip_object);
    static void OnRemoved(QObject* ip_object);

    std::vector<const QObject*> m_created;
    std::vector<const QObject*> m_destroyed;
    static ObjectLifeRecorder* active;
};
