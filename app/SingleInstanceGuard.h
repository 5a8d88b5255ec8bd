#pragma once

#include <QLockFile>
#include <QString>

// Keeps a second copy of the program from running for the same user. The
// first instance holds a lock file in the user's home folder, named after the
// application id and the user id; a later start finds it taken and gives up.
// Nothing is ever sent to the running instance. A lock left behind by a
// process that no longer runs is taken over.
class SingleInstanceGuard {
public:
    explicit SingleInstanceGuard(const QString& i_applicationId);
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // True when another live instance holds the lock. A lock that cannot be
    // made for another reason (an unwritable home folder) does not stop the
    // program.
    bool IsRunning() const;

    static QString LockFilePath(const QString& i_applicationId);

private:
    QLockFile m_lockFile;
    bool m_otherInstanceRunning = false;
};
