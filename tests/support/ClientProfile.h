#pragma once

#include <QString>
#include <QStringList>

// What a client's home folder holds before a process-level test starts the
// real program in it: a stored login, the router left alone, fixed listening
// ports, the folders shared with everyone, the upload speed limit and the
// users on the user list whose offered uploads are accepted.
struct ClientProfile {
    QString m_user;
    QStringList m_sharedFolders;
    // KB/s; 0 leaves uploads unlimited.
    int m_uploadLimit = 0;
    quint16 m_port = 0;
    quint16 m_obfuscatedPort = 0;
    QStringList m_acceptUploadsFrom;

    QStringList ToArguments() const;
    static ClientProfile FromArguments(const QStringList& i_arguments);
};

// Writes the profile into the home folder, over what it already holds, by
// running the main window once in a child process of this executable (the
// store's globals of this process stay untouched). The executable's main
// hands "--write-profile ..." to RunProfileWriter.
bool WriteClientProfile(const QString& i_home, const ClientProfile& i_profile);

// Whether the arguments ask this process to write a profile.
bool IsProfileWriterRun(int i_argc, char** i_argv);
// The child's side: needs the QApplication made; returns the exit status.
int RunProfileWriter(int i_argc, char** i_argv);

// A listening port that was free a moment ago, one that the system never
// hands out as the local end of a connection; 0 when none was found.
quint16 FreeLoopbackPort();
