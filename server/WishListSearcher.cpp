/*
 * Sends the enabled wish-list texts to the server one at a time. The server's wait message sets
 * and starts the timer, so nothing is searched before it arrives. Each timeout reads the list
 * afresh and uses an index kept in the unsaved settings, so changes to the list take effect at the
 * next search.
 */
#include "WishListSearcher.h"

#include "Server.h"
#include "ServerItems.h"
#include "store/Log.h"
#include "store/Settings.h"

#include <algorithm>
#include <climits>
#include <vector>

WishListSearcher* wishListSearcher = nullptr;

// With a 32-bit int this is 2147483 seconds; times 1000 gives 2147483000, just below the limit of
// 2147483647.
const unsigned int WishListSearcher::kMaxWaitSeconds = INT_MAX / 1000;

namespace {

const char* const kIndexKey = "wish_list_search_index";
const char* const kWaitKey = "wish_list_wait";
const char* const kLogArea = "Wish List";

// The texts of the enabled wish-list items, in plain code-unit order, so
// that capitals come before small letters.
std::vector<QString> EnabledTexts()
{
    std::vector<QString> texts;
    Type* enabled = ServerItems::OptionalType("wish_list_item_enabled");
    if (!enabled || !ServerItems::OptionalType("wish_list_item"))
        return texts;
    // Enabled items are those linked to the null item of the enabled type.
    for (const Item& item : enabled->GetGlobalNullItem().GetItems("wish_list_item"))
        texts.push_back(item.AsString());
    std::sort(texts.begin(), texts.end());
    return texts;
}

} // namespace

WishListSearcher::WishListSearcher(QObject* ip_parent) : QObject(ip_parent)
{
    wishListSearcher = this;
    // Connected only if the server exists by now, so it must be created first.
    if (gp_server)
        connect(gp_server, &Server::WishListWait, this, &WishListSearcher::OnWishListWait);
    Settings::SetUnsaved(kIndexKey, "0");
    connect(&m_searchTimer, &QTimer::timeout, this, &WishListSearcher::OnSearchTimerTimeout);
}

WishListSearcher::~WishListSearcher()
{
    // Clears the global pointer only if it still names this instance, not a later one.
    if (wishListSearcher == this)
        wishListSearcher = nullptr;
}

void WishListSearcher::OnWishListWait(uint i_waitPeriod)
{
    // A period of 0 would search without pause; the old period stays.
    if (i_waitPeriod == 0)
        return;
    const unsigned int seconds = std::min(i_waitPeriod, kMaxWaitSeconds);
    Settings::SetUnsaved(kWaitKey, QString::number(seconds));
    m_searchTimer.stop();
    const unsigned int milliseconds = seconds * 1000u;
    Log(kLogArea, 1, QString("Wish list wait period set to %1 milliseconds").arg(milliseconds));
    m_searchTimer.setInterval(int(milliseconds));
    m_searchTimer.setSingleShot(false);
    m_searchTimer.start();
}

void WishListSearcher::OnSearchTimerTimeout()
{
    const std::vector<QString> texts = EnabledTexts();
    if (texts.empty())
        return;
    bool readable = false;
    int index = Settings::GetUnsaved(kIndexKey).toInt(&readable);
    if (!readable || index < 0)
        index = 0;
    // The list may have shrunk since the index was stored: index 5 with three texts gives 5 % 3 =
    // 2, the last one.
    const QString& text = texts[std::size_t(index) % texts.size()];
    if (gp_server)
        gp_server->FileSearch(text, text);
    Log(kLogArea, 1, QString("Sent wish list search: %1").arg(text));
    // Unsigned, so adding 1 to the largest int cannot overflow. With three texts, index 2 leads to
    // 3, which wraps to 0.
    const unsigned int next = unsigned(index) + 1u;
    Settings::SetUnsaved(kIndexKey, QString::number(next < texts.size() ? next : 0u));
}
