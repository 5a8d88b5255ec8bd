#include "SingleInstanceGuard.h"

#include <QDir>
#include <QtGlobal>
#include <unistd.h>

SingleInstanceGuard::SingleInstanceGuard(const QString& i_applicationId)
    : m_lockFile(LockFilePath(i_applicationId))
{
    // A running instance keeps its lock however old it is; only a lock whose
    // process is gone counts as stale.
    m_lockFile.setStaleLockTime(0);
    if (!m_lockFile.tryLock(0)) {
        m_otherInstanceRunning = m_lockFile.error() == QLockFile::LockFailedError;
        if (!m_otherInstanceRunning)
            qWarning("Could not create the single-instance lock %s",
                     qPrintable(LockFilePath(i_applicationId)));
    }
}

bool SingleInstanceGuard::IsRunning() const
{
    return m_otherInstanceRunning;
}

QString SingleInstanceGuard::LockFilePath(const QString& i_applicationId)
{
    return QDir::homePath() + "/." + i_applicationId + "-" + QString::number(geteuid()) + ".lock";
}
