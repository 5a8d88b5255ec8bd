/*
 * Starts a Server against a fake one and logs it in.
 */
#include "ServerHarness.h"

#include "ServerTestAccess.h"
#include "server/ServerEndpoint.h"
#include "store/Settings.h"

#include <QTest>

ServerHarness::ServerHarness() = default;

ServerHarness::~ServerHarness()
{
    // The Server goes while its host override is still set.
    mp_server.reset();
    qunsetenv(ServerEndpoint::kHostVariable);
}

bool ServerHarness::Start(const QString& i_user, const QString& i_password)
{
    if (!m_fake.Listen())
        return false;
    qputenv(ServerEndpoint::kHostVariable, m_fake.HostAndPort().toUtf8());
    // This empties the store, so the login can only be stored after it, and before the Server is
    // made.
    PrepareServerStore();
    Settings::Set("username", i_user);
    Settings::Set("password", i_password);
    mp_server = std::make_unique<Server>();
    return true;
}

bool ServerHarness::LogIn()
{
    mp_server->Connect();
    // Waiting runs the event loop, which the socket needs to make progress; it gives up after 5
    // seconds.
    return QTest::qWaitFor([this] { return mp_server->IsConnected(); }, 5000);
}
