// One share list per state of the shares and per set of folders a user may
// use and see: gathered in slices, packed in the background, kept while it
// is asked for, and dropped as soon as the shares change.
#include "ShareListCache.h"

#include "SharedFoldersManager.h"
#include "store/Log.h"
#include "store/TimerManager.h"

namespace {

std::vector<const void*> Identities(const ItemSet& i_items)
{
    std::vector<const void*> identities;
    identities.reserve(i_items.size());
    for (const Item& item : i_items)
        identities.push_back(item.Body());
    return identities;
}

std::vector<Item> ToVector(const ItemSet& i_items)
{
    return std::vector<Item>(i_items.begin(), i_items.end());
}

} // namespace

// A list being made: the requests it answers, and those that came after
// the shares had changed since its gather began, which wait for a newer one.
struct ShareListCache::Job {
    quint64 m_id = 0;
    Key m_key;
    quint64 m_generation = 0;
    quint64 m_removals = 0;
    std::unique_ptr<ShareListGather> mp_gather;
    bool m_intact = false;
    std::vector<Waiter> m_waiters;
    std::vector<Waiter> m_later;
};

ShareListCache::ShareListCache(SharedFoldersManager& io_shares) : m_shares(io_shares)
{
    if (TimerManager* timers = TimerManager::Obj())
        connect(timers->everyHalfMinute, &QTimer::timeout, this, &ShareListCache::DropUnused);
}

ShareListCache::~ShareListCache() = default;

void ShareListCache::Listen()
{
    for (const char* name : {"shared_folder", "shared_file_folder", "shared_file"}) {
        Type* type = d.GetType(name);
        type->m_itemRemovedEvent.AddHandler(new EventHandler<ShareListCache, Item>(this, &ShareListCache::OnRemoved));
        type->m_connectedEvent.AddHandler(
            new EventHandler<ShareListCache, ConnectionInfo>(this, &ShareListCache::OnConnectionChanged));
        type->m_disconnectedEvent.AddHandler(
            new EventHandler<ShareListCache, ConnectionInfo>(this, &ShareListCache::OnConnectionChanged));
    }
}

ShareListAccess ShareListCache::Access(const QString& i_user) const
{
    return ShareListAccess(Identities(m_shares.GetUserSharedFolders(i_user)),
                           Identities(m_shares.GetUserVisibleNotSharedFolders(i_user)), m_generation);
}

void ShareListCache::Request(const QString& i_user, const ShareListAccess& i_access, Reply i_reply)
{
    Log("Shared", 1, QString("Shared file list requested by user %1").arg(i_user));
    Answer({i_user, i_access, std::move(i_reply)});
}

// The folders of the request's access that the user may still use and see,
// each at the lesser of the two grants: an access taken earlier never
// reaches a folder withdrawn since.
void ShareListCache::Grants(const Waiter& i_waiter, ItemSet& o_shared, ItemSet& o_visible) const
{
    const ItemSet shared = m_shares.GetUserSharedFolders(i_waiter.m_user);
    const ItemSet visible = m_shares.GetUserVisibleNotSharedFolders(i_waiter.m_user);
    const ShareListAccess granted =
        ShareListAccess::Common(i_waiter.m_access, ShareListAccess(Identities(shared), Identities(visible), 0));
    for (const ItemSet* folders : {&shared, &visible})
        for (const Item& folder : *folders) {
            if (granted.Uses(folder.Body()))
                o_shared.insert(folder);
            else if (granted.Sees(folder.Body()))
                o_visible.insert(folder);
        }
}

void ShareListCache::Answer(Waiter i_waiter)
{
    ItemSet shared;
    ItemSet visible;
    Grants(i_waiter, shared, visible);
    const Key key{Identities(shared), Identities(visible)};
    if (const auto kept = m_kept.find(key); kept != m_kept.end() && kept->second.m_generation == m_generation) {
        kept->second.m_used = true;
        const MemStream message = kept->second.m_message;
        i_waiter.m_reply(message);
        return;
    }
    if (const auto job = m_jobs.find(key); job != m_jobs.end()) {
        Job& running = *job->second;
        (running.m_generation == m_generation ? running.m_waiters : running.m_later).push_back(std::move(i_waiter));
        return;
    }
    // A folder that lies in a shared folder and in a visible-only one is public only.
    const ItemSet publicFolders = shared.GetItems("shared_file_folder");
    auto job = std::make_unique<Job>();
    job->m_id = m_nextJob++;
    job->m_key = key;
    job->m_generation = m_generation;
    job->m_removals = m_removals;
    job->mp_gather = std::make_unique<ShareListGather>(
        ToVector(publicFolders), ToVector(visible.GetItems("shared_file_folder") - publicFolders));
    job->m_waiters.push_back(std::move(i_waiter));
    const quint64 id = job->m_id;
    m_jobs.emplace(key, std::move(job));
    QueueSlice(id);
}

void ShareListCache::QueueSlice(quint64 i_job)
{
    m_slices.Enqueue([this, i_job] { return Slice(i_job); });
}

// One step of a job's gather; true once the job needs no more. A removal
// since the gather began may have freed items it holds: the requests start
// over on a fresh gather.
bool ShareListCache::Slice(quint64 i_job)
{
    const auto job = FindJob(i_job);
    if (job == m_jobs.end() || !job->second->mp_gather)
        return true;
    Job& running = *job->second;
    if (running.m_removals != m_removals) {
        std::vector<Waiter> waiters = TakeWaiters(job);
        for (Waiter& waiter : waiters)
            Answer(std::move(waiter));
        return true;
    }
    if (!running.mp_gather->Step())
        return false;
    running.m_intact = running.m_generation == m_generation;
    ShareListPacker::Lists lists = running.mp_gather->Take();
    running.mp_gather.reset();
    m_packer.Pack(std::move(lists), [this, i_job](const MemStream& i_message) { OnPacked(i_job, i_message); });
    return true;
}

// Every request the list was made for gets it, in order; it is kept only
// when the shares did not change since its gather began.
void ShareListCache::OnPacked(quint64 i_job, const MemStream& i_message)
{
    const auto job = FindJob(i_job);
    if (job == m_jobs.end())
        return;
    const bool current = job->second->m_intact && job->second->m_generation == m_generation;
    if (current)
        m_kept[job->first] = Kept{m_generation, i_message, true};
    std::vector<Waiter> later = std::move(job->second->m_later);
    std::vector<Waiter> waiters = TakeWaiters(job);
    Log("Shared", 2,
        QString("Made a share list of %1 bytes for %2 requests").arg(i_message.GetBufferLength()).arg(waiters.size()));
    for (Waiter& waiter : waiters) {
        const MemStream message = i_message;
        waiter.m_reply(message);
    }
    for (Waiter& waiter : later)
        Answer(std::move(waiter));
}

ShareListCache::Jobs::iterator ShareListCache::FindJob(quint64 i_job)
{
    auto job = m_jobs.begin();
    while (job != m_jobs.end() && job->second->m_id != i_job)
        ++job;
    return job;
}

// The job's requests, in order, with the job gone.
std::vector<ShareListCache::Waiter> ShareListCache::TakeWaiters(Jobs::iterator i_job)
{
    std::vector<Waiter> waiters = std::move(i_job->second->m_waiters);
    for (Waiter& waiter : i_job->second->m_later)
        waiters.push_back(std::move(waiter));
    m_jobs.erase(i_job);
    return waiters;
}

void ShareListCache::DropUnused()
{
    for (auto kept = m_kept.begin(); kept != m_kept.end();) {
        if (kept->second.m_used) {
            kept->second.m_used = false;
            ++kept;
        } else {
            kept = m_kept.erase(kept);
        }
    }
}

void ShareListCache::OnChanged()
{
    ++m_generation;
    if (!m_kept.empty())
        m_kept.clear();
}

void ShareListCache::OnConnectionChanged(ConnectionInfo)
{
    OnChanged();
}

void ShareListCache::OnRemoved(Item)
{
    ++m_removals;
    OnChanged();
}
