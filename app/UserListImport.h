#pragma once

#include "store/SlicedQueue.h"

#include <QObject>
#include <QString>
#include <QThread>

// Imports the older client's user list without holding up the window: the
// file is read on a thread of its own, then its users are put on the user
// list a few at a time, one slice per event-loop turn. Imports run one after
// the other, in the order they were started.
class UserListImport : public QObject {
    Q_OBJECT

public:
    explicit UserListImport(QObject* ip_parent = nullptr);
    // Waits for a file being read; what is not yet added is dropped.
    ~UserListImport() override;
    UserListImport(const UserListImport&) = delete;
    UserListImport& operator=(const UserListImport&) = delete;

    // Starts importing the file. Finished tells the outcome once every user
    // is on the list, or at once after the read when the file is refused, in
    // which case no user is added.
    void Start(const QString& i_fileName);

signals:
    void Finished(bool i_imported);

private:
    QThread m_thread;
    QObject m_reader;
    SlicedQueue m_slices;
};
