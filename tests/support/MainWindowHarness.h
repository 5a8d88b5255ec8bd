#pragma once

#include "FakePrompts.h"
#include "FakeServer.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class MainWindow;
class TrayIcon;

// The whole main window, started in a fresh home folder with prompts
// answered from a script, pointed at a FakeServer, with a login stored and
// the router left alone: the ground of the main window's behaviour tests.
class MainWindowHarness {
public:
    MainWindowHarness();
    ~MainWindowHarness();
    MainWindowHarness(const MainWindowHarness&) = delete;
    MainWindowHarness& operator=(const MainWindowHarness&) = delete;

    // Shows the window and runs its start-up; ip_tray (not owned) replaces
    // the desktop's tray when given.
    bool Start(TrayIcon* ip_tray = nullptr);
    // Connects and waits until the login was accepted.
    bool LogIn();
    // With the shared timers held still: starts, logs in, and checks that
    // the client listens for peers; the ground of tests with fake peers.
    bool StartForPeers();

    MainWindow& Window() { return *mp_window; }

    QTemporaryDir m_home;
    FakeServer m_fake;
    std::unique_ptr<FakePrompts> mp_prompts;

private:
    std::unique_ptr<MainWindow> mp_window;
};

// Points the client at the fake server and its version check nowhere; before
// the main window is made.
void AimAtFakeServer(const FakeServer& i_fake);
// Once the main window has started: the login "alice", the router left alone
// and listening ports that are free.
void StoreTestLogin();
// Connects and waits until the fake server has accepted the login.
bool LogInTo(FakeServer& io_fake);

// Every prompt recorded, as "title|text".
QStringList PromptTexts(const FakePrompts& i_prompts);
