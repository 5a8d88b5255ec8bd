#pragma once

#include "ShareListGather.h"
#include "ShareListPacker.h"
#include "peers/ShareListAccess.h"
#include "store/Event.h"
#include "store/MemStream.h"
#include "store/SlicedQueue.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class SharedFoldersManager;

// The share lists sent to peers, made once for each state of the shares and
// each set of folders a user may use and see, and reused for every request
// until a folder, a file or a folder's access changes. A list is gathered
// from the store in time-budgeted slices on the GUI thread and packed on the packer's
// thread; requests that come meanwhile wait for the same list. Only the
// packed message is kept, and only while it is asked for: a list nobody
// asked for during a whole half-minute tick is dropped. GUI thread only.
class ShareListCache : public QObject, public DataHandler {
    Q_OBJECT

public:
    using Reply = std::function<void(const MemStream&)>;

    explicit ShareListCache(SharedFoldersManager& io_shares);
    ~ShareListCache() override;
    ShareListCache(const ShareListCache&) = delete;
    ShareListCache& operator=(const ShareListCache&) = delete;

    // Watches the shares' item types; called once they are declared.
    void Listen();
    // The folders the user may use and see now, and the state of the shares.
    ShareListAccess Access(const QString& i_user) const;
    // Calls i_reply with the share-list message for the access, each folder
    // at most at the grant the user has when the list is gathered: at once
    // when a current list is kept, else once it is made; replies for one
    // list come in the order of the requests.
    void Request(const QString& i_user, const ShareListAccess& i_access, Reply i_reply);
    // Drops the lists that no request used since the last call.
    void DropUnused();

    // How many lists are kept and being made, for tests and benchmarks.
    size_t KeptCount() const { return m_kept.size(); }
    size_t PendingCount() const { return m_jobs.size(); }

private:
    // The shared and the visible-only "shared_folder" items, by identity.
    using Key = std::pair<std::vector<const void*>, std::vector<const void*>>;
    struct Waiter {
        QString m_user;
        ShareListAccess m_access;
        Reply m_reply;
    };
    struct Kept {
        quint64 m_generation = 0;
        MemStream m_message;
        bool m_used = true;
    };
    struct Job;

    using Jobs = std::map<Key, std::unique_ptr<Job>>;

    void Answer(Waiter i_waiter);
    void Grants(const Waiter& i_waiter, ItemSet& o_shared, ItemSet& o_visible) const;
    void QueueSlice(quint64 i_job);
    bool Slice(quint64 i_job);
    void OnPacked(quint64 i_job, const MemStream& i_message);
    Jobs::iterator FindJob(quint64 i_job);
    std::vector<Waiter> TakeWaiters(Jobs::iterator i_job);

    void OnChanged();
    void OnConnectionChanged(ConnectionInfo);
    void OnRemoved(Item);

    SharedFoldersManager& m_shares;
    ShareListPacker m_packer;
    // Raised by every change of the shared folders, their files and access
    // flags; m_removals only by removals, which end a gather that holds items.
    quint64 m_generation = 0;
    quint64 m_removals = 0;
    quint64 m_nextJob = 0;
    std::map<Key, Kept> m_kept;
    Jobs m_jobs;
    // The gathers' steps, a few milliseconds' worth per event-loop turn.
    SlicedQueue m_slices;
};
