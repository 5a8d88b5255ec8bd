/*
 * Works out whether this client may take children in the tree and tells the server when the answer
 * changes. Three inputs matter: the minimum speed and the ratio from the server, and the own
 * upload speed from the settings. They arrive separately and in no fixed order, so each arrival
 * runs DetermineCanParent again, which gives no answer until all three are there. A login goes
 * through the same calculation after repeating the tree state to the server.
 */
#include "DNetManager.h"

#include "DNetItems.h"
#include "server/Server.h"
#include "store/Settings.h"

#include <algorithm>
#include <limits>

using namespace DNetItems;

namespace {

// Upload speeds beyond this are taken as this, so that ten times it fits.
constexpr qint64 kSpeedCeiling = std::numeric_limits<qint64>::max() / 10;

} // namespace

void DNetManager::OnDNetParentMinSpeed(int i_speed)
{
    LogDNet(1, QString("Received parent min speed %1, currently not processing").arg(i_speed));
    m_parentMinSpeed = i_speed;
    DetermineCanParent();
}

void DNetManager::OnDNetParentSpeedConnectionRatio(int i_ratio)
{
    LogDNet(1, QString("Received parent speed connection ratio %1, currently not processing").arg(i_ratio));
    m_parentSpeedConnectionRatio = i_ratio;
    DetermineCanParent();
}

// The item passed in is not used, since DetermineCanParent reads the speed from the settings
// itself.
void DNetManager::OnReceivedOwnUploadSpeed(Item)
{
    DetermineCanParent();
}

void DNetManager::OnDNetDeliveryReport(int i_req)
{
    LogDNet(1, QString("Received DNet delivery report request, req %1").arg(i_req));
}

void DNetManager::OnDNetReset()
{
    LogDNet(1, "Received DNet reset request");
}

// Whether children can be taken, from the own upload speed and the server's
// two values, in 64-bit arithmetic; reported only when the answer changes.
void DNetManager::DetermineCanParent()
{
    // -1 is the starting value of both fields and means not received yet.
    if (m_parentMinSpeed == -1 || m_parentSpeedConnectionRatio == -1)
        return;
    const Item speed = Settings::Key("upload_speed")["global_value"];
    if (speed.IsNull())
        return;
    const qint64 bytesPerSecond = std::min(speed.AsString().toLongLong(), kSpeedCeiling);
    LogDNet(1, "Determining whether we can accept child connections.");
    bool answer = false;
    // This case has to come first, as it keeps a ratio of zero out of the division below.
    if (m_parentMinSpeed < 0 || m_parentSpeedConnectionRatio <= 0) {
        LogDNet(2, "Parent settings from the server allow no children, so no.");
    } else if (bytesPerSecond < qint64(m_parentMinSpeed) * 1024) {
        LogDNet(2, "Below minimum parent speed, so no.");
    } else {
        // At 102400 bytes per second and a ratio of 50, this gives 1000 / 50 = 20, so the answer
        // is yes with 19 children and no with 20.
        const qint64 capacity = bytesPerSecond * 10 / 1024 / m_parentSpeedConnectionRatio;
        const qint64 children = qint64(d.GetType("dnet_child")->ItemCount());
        LogDNet(2, QString("Currently have %1 child connections, max capacity %2").arg(children).arg(capacity));
        answer = children < capacity && children < kMaxChildren;
    }
    if (answer == m_canParent) {
        LogDNet(2, "No status change, not notifying.");
        return;
    }
    m_canParent = answer;
    LogDNet(2, "Status changed, sending notification.");
    m_server.SendDNetCanParent(answer);
}

// After each login the server hears the tree state again.
void DNetManager::OnConnected()
{
    m_server.SendDNetHasParent(HasVariable(kParentUser));
    // With the remembered answer back at no, a yes is sent again on the new login, while a no is
    // not.
    m_canParent = false;
    if (HasVariable(kGroupLeader))
        m_server.SendDNetGroupLeader(Variable(kGroupLeader));
    if (HasVariable(kLevel))
        m_server.SendDNetLevel(Variable(kLevel).toInt());
    DetermineCanParent();
}
