#pragma once

#include "ClientProfile.h"
#include "MainWindowHarness.h"
#include "SharerProcess.h"

#include <QApplication>
#include <QTest>
#include <memory>

// The two clients of the main road on 127.0.0.1, through the fake central
// server, which answers their presence: "alice", the real program in a
// process of its own sharing the folder "share" of her home folder, and
// "bob", the whole main window in this process with a home folder of its own.
struct EndToEndClients {
    // Bob logged in, and alice's process prepared but not started.
    bool StartBob();
    // Writes alice's profile (her files must be in her share by then) and
    // starts her program.
    bool StartAlice();
    // Alice first: her end of the connections goes before bob's.
    void Stop()
    {
        mp_alice.reset();
        mp_bob.reset();
    }
    FakeServer& Server() { return mp_bob->m_fake; }
    MainWindowHarness& Bob() { return *mp_bob; }
    SharerProcess& Alice() { return *mp_alice; }

    std::unique_ptr<MainWindowHarness> mp_bob;
    std::unique_ptr<SharerProcess> mp_alice;
};

// The main of an end-to-end test executable, which also writes the
// profiles of the real program's homes when asked (see ClientProfile).
template <class Test>
int EndToEndMain(int i_argc, char** i_argv)
{
    QApplication application(i_argc, i_argv);
    if (IsProfileWriterRun(i_argc, i_argv))
        return RunProfileWriter(i_argc, i_argv);
    Test test;
    return QTest::qExec(&test, i_argc, i_argv);
}
