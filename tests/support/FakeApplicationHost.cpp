/*
 * Installs itself as the application host and later restores the previous one.
 */
#include "FakeApplicationHost.h"

FakeApplicationHost::FakeApplicationHost() : mp_previous(ApplicationHost::Install(this))
{
}

FakeApplicationHost::~FakeApplicationHost()
{
    ApplicationHost::Install(mp_previous);
}
