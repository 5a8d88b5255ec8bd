#pragma once

#include "store/Item.h"

#include <list>
#include <utility>
#include <vector>

// The served order of the upload entries, as "effective_upload_order" gives
// it, and m_lastOrderedUpload. An entry that ranks behind the last placed one
// is numbered at once; one that ranks further ahead is inserted into a copy
// of the order kept as runs of consecutive entries of one user, and the
// whole order is numbered 1, 2, 3 ... only when something reads the numbers
// (Settle). A burst of admissions ahead of the queue's end therefore walks
// the runs in front of it instead of renumbering every entry each time,
// and ends up with the numbers that renumbering after each one would give.
class UploadQueueOrder {
public:
    using Compare = bool (*)(const Item&, const Item&);
    using Rank = std::pair<int, bool>;
    using RankOf = Rank (*)(const Item& i_user);

    UploadQueueOrder(Compare i_compare, RankOf i_rankOf) : m_compare(i_compare), m_rankOf(i_rankOf) {}

    // Gives a newly admitted entry (which has no number yet) its place.
    void Place(const Item& i_entry);
    // Writes the numbers of the kept order when they are behind.
    void Settle();
    // The numbers were rewritten elsewhere: the kept order is dropped.
    void Invalidate();
    // An entry is being removed: the order keeps the numbers of the others
    // and forgets it; m_lastOrderedUpload is cleared when it names it.
    void Forget(const Item& i_entry);

    const Item& LastOrdered() const { return m_lastOrderedUpload; }

private:
    struct Run {
        Item m_user;
        std::vector<std::pair<Item, int>> m_entries; // with their "upload_order"
        int m_maxOrder;
    };
    using Runs = std::list<Run>;

    void Build();
    void Append(const Item& i_entry, const Item& i_user, int i_order);
    void InsertAhead(const Item& i_entry);
    void InsertBefore(Runs::iterator i_run, size_t i_index, const Item& i_entry, const Item& i_user, int i_order);
    bool IsLastOfOrder(const Item& i_entry) const;
    void Write(const Item& i_skipped);

    Compare m_compare;
    RankOf m_rankOf;
    Item m_lastOrderedUpload;
    Runs m_runs;
    bool m_kept = false;  // m_runs mirrors the order
    bool m_behind = false; // the numbers lag behind m_runs
};
