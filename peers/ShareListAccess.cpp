// The access of a share-list request and the narrowing of one taken earlier
// by the access as it stands now.
#include "ShareListAccess.h"

#include <algorithm>

namespace {

bool Holds(const std::vector<const void*>& i_sorted, const void* ip_folder)
{
    // The search must use the same order as Sorted. std::less orders pointers to unrelated objects
    // consistently, which the built-in comparison does not promise.
    return std::binary_search(i_sorted.begin(), i_sorted.end(), ip_folder, std::less<const void*>());
}

std::vector<const void*> Sorted(std::vector<const void*> i_folders)
{
    std::sort(i_folders.begin(), i_folders.end(), std::less<const void*>());
    return i_folders;
}

} // namespace

// Callers may pass folders in any order; sorting here lets SameFolders compare the vectors
// directly.
ShareListAccess::ShareListAccess(std::vector<const void*> i_shared, std::vector<const void*> i_visible,
                                 quint64 i_state)
    : m_shared(Sorted(std::move(i_shared))), m_visible(Sorted(std::move(i_visible))), m_state(i_state)
{
}

bool ShareListAccess::Uses(const void* ip_folder) const
{
    return Holds(m_shared, ip_folder);
}

bool ShareListAccess::Sees(const void* ip_folder) const
{
    return Holds(m_shared, ip_folder) || Holds(m_visible, ip_folder);
}

ShareListAccess ShareListAccess::Common(const ShareListAccess& i_read, const ShareListAccess& i_now)
{
    std::vector<const void*> shared;
    std::vector<const void*> visible;
    for (const std::vector<const void*>* now : {&i_now.m_shared, &i_now.m_visible})
        for (const void* folder : *now) {
            // A folder shared in one access and only visible in the other ends up visible. One
            // that i_now lacks is not walked at all, and one that i_read lacks fails both tests,
            // so either way it drops out.
            if (i_read.Uses(folder) && i_now.Uses(folder))
                shared.push_back(folder);
            else if (i_read.Sees(folder))
                visible.push_back(folder);
        }
    return ShareListAccess(std::move(shared), std::move(visible), i_now.m_state);
}
