/*
 * Runs a real main window against a fake server, steering it through environment variables and
 * settings. The addresses and the home folder are set before the window is made, the login is
 * stored after Init, and connecting comes last. The free functions offer the same steps to tests
 * that hold a FakeServer of their own.
 */
#include "MainWindowHarness.h"

#include "PeerTestBed.h"
#include "app/MainWindow.h"
#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "server/ServerEndpoint.h"
#include "store/Settings.h"
#include "store/TimerManager.h"

#include <QTest>
#include <climits>

MainWindowHarness::MainWindowHarness() = default;

MainWindowHarness::~MainWindowHarness()
{
    // The window goes while the prompts still exist; the two overrides are cleared last so that
    // they don't reach a later test in this process.
    mp_window.reset();
    mp_prompts.reset();
    qunsetenv(ServerEndpoint::kHostVariable);
    qunsetenv("LK_WEB_URL");
}

bool MainWindowHarness::Start(TrayIcon* ip_tray)
{
    if (!m_home.isValid() || !m_fake.Listen())
        return false;
    qputenv("HOME", m_home.path().toUtf8());
    AimAtFakeServer(m_fake);
    mp_prompts = std::make_unique<FakePrompts>();
    mp_window = std::make_unique<MainWindow>();
    if (ip_tray)
        mp_window->UseTrayIcon(ip_tray);
    mp_window->show();
    mp_window->Init();
    StoreTestLogin();
    // Drops the prompts of the start-up, so a test finds only those raised after Start.
    mp_prompts->m_records.clear();
    return true;
}

bool MainWindowHarness::LogIn()
{
    return LogInTo(m_fake);
}

bool MainWindowHarness::StartForPeers()
{
    // Set before the window is made, so that its start-up already finds the long intervals.
    TimerManager::SetIntervals({INT_MAX, INT_MAX, INT_MAX});
    return Start() && LogIn() && peerMessenger->ListeningPort() != 0;
}

void AimAtFakeServer(const FakeServer& i_fake)
{
    qputenv(ServerEndpoint::kHostVariable, i_fake.HostAndPort().toUtf8());
    // The version check after a login goes nowhere.
    qputenv("LK_WEB_URL", "http://127.0.0.1:1");
}

void StoreTestLogin()
{
    // No router is ever asked from a test.
    Settings::Set("use_upnp", "no");
    Settings::Set("use_natpmp", "no");
    Settings::Set("username", "alice");
    Settings::Set("password", "secret");
    // Tests run side by side in one network namespace, so the port the
    // client picked at random may already be another test's.
    if (peerMessenger && (peerMessenger->ListeningPort() == 0 || peerMessenger->ObfuscatedListeningPort() == 0))
        ListenOnFreePorts(*peerMessenger);
}

bool LogInTo(FakeServer& io_fake)
{
    io_fake.AcceptLogins();
    gp_server->Connect();
    // Events run during the wait; after five seconds without a login the result is false.
    return QTest::qWaitFor([] { return gp_server->IsConnected(); }, 5000);
}

QStringList PromptTexts(const FakePrompts& i_prompts)
{
    QStringList shown;
    for (const FakePrompts::Record& record : i_prompts.m_records)
        shown << record.m_title + "|" + record.m_text;
    return shown;
}
