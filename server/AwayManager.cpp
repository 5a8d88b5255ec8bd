/*
 * Keeps the away status and the idle option in Settings and passes status changes on to the server
 * when there is one. Changes by hand and changes from the idle signals both go through
 * WriteStatus, and AwaySet is emitted after the setting is written. A flag held only in memory
 * tells them apart: an away set by hand blocks the idle signals until SetAway(false).
 */
#include "AwayManager.h"

#include "Server.h"
#include "store/Settings.h"

AwayManager* AwayManager::obj = nullptr;

namespace {
const char* const kStatusKey = "availability_status";
const char* const kAutoAwayKey = "auto_away_on_idle";
} // namespace

AwayManager* AwayManager::Obj()
{
    // The constructor stores itself in obj, so the result of new needs no assignment here.
    if (!obj)
        new AwayManager;
    return obj;
}

AwayManager::AwayManager()
{
    obj = this;
    if (gp_server)
        connect(gp_server, &Server::Connected, this, &AwayManager::OnConnected, Qt::UniqueConnection);
    // Written every time: the load that follows replaces them with the saved values.
    Settings::Set(kStatusKey, "available");
    Settings::Set(kAutoAwayKey, "yes");
}

bool AwayManager::IsAway() const
{
    return Settings::Get(kStatusKey) == QLatin1String("away");
}

bool AwayManager::IsAutoAwayOnIdle() const
{
    return Settings::Get(kAutoAwayKey) == QLatin1String("yes");
}

void AwayManager::WriteStatus(bool i_away)
{
    Settings::Set(kStatusKey, i_away ? "away" : "available");
    if (gp_server)
        gp_server->SetAvailabilityStatus(!i_away);
}

void AwayManager::SetAway(bool i_away)
{
    WriteStatus(i_away);
    m_awaySetByHand = i_away;
    emit AwaySet(i_away);
}

void AwayManager::SetAutoAwayOnIdle(bool i_autoAway)
{
    Settings::Set(kAutoAwayKey, i_autoAway ? "yes" : "no");
}

bool AwayManager::AutomaticChangeAllowed() const
{
    return IsAutoAwayOnIdle() && !m_awaySetByHand;
}

void AwayManager::OnUserActivityIdle()
{
    if (!AutomaticChangeAllowed() || IsAway())
        return;
    WriteStatus(true);
    emit AwaySet(true);
}

void AwayManager::OnUserActivityResumed()
{
    // The option is checked on return too: switched off during an automatic away, it leaves the
    // status away.
    if (!AutomaticChangeAllowed() || !IsAway())
        return;
    WriteStatus(false);
    emit AwaySet(false);
}

void AwayManager::OnConnected()
{
    if (IsAway() && gp_server)
        gp_server->SetAvailabilityStatus(false);
}
