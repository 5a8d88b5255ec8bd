/*
 * Brings bob up before alice's process is prepared, because her SharerProcess is built on the fake
 * server that his harness holds.
 */
#include "EndToEnd.h"

#include "store/Settings.h"

bool EndToEndClients::StartBob()
{
    mp_bob = std::make_unique<MainWindowHarness>();
    if (!mp_bob->Start())
        return false;
    Server().TrackPresence();
    Settings::Set("username", "bob");
    if (!mp_bob->LogIn())
        return false;
    mp_alice = std::make_unique<SharerProcess>(Server(), "alice");
    return true;
}

bool EndToEndClients::StartAlice()
{
    return mp_alice->WriteProfile() && mp_alice->Start();
}
