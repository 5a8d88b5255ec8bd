#pragma once

#include "ClientProfile.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class FakeServer;

// The real client program in a process of its own, with its own home folder
// and a stored profile, logged in to a fake server on 127.0.0.1: the other
// end of the end-to-end tests and benchmarks. Its share is the folder
// "share" of its home, shared with everyone.
class SharerProcess {
public:
    SharerProcess(FakeServer& io_server, const QString& i_user);
    // Kills a process still running.
    ~SharerProcess();
    SharerProcess(const SharerProcess&) = delete;
    SharerProcess& operator=(const SharerProcess&) = delete;

    QString Home() const { return m_home.path(); }
    QString ShareFolder() const { return m_home.path() + "/share"; }
    ClientProfile& Profile() { return m_profile; }
    // Writes the profile over what the home folder holds.
    bool WriteProfile();
    // Starts the program and waits until it has logged in and told the
    // server the port it listens on.
    bool Start();
    // Ends it with SIGTERM, through its normal shutdown and last save.
    bool Quit();
    // Ends it at once with SIGKILL: nothing is saved, connections drop.
    bool Kill();
    bool IsRunning() const;

private:
    bool End(int i_signal);

    FakeServer& m_server;
    QTemporaryDir m_home;
    ClientProfile m_profile;
    std::unique_ptr<QProcess> mp_process;
};
