#pragma once

#include <QtGlobal>
#include <vector>

// What a share-list request may see: the shared folders it may use and
// those it may only see, by identity (compared, never followed), and the
// state of the shares it was taken at. Requests of equal access are
// answered with the same bytes.
struct ShareListAccess {
    // Both sorted; no folder is in both.
    std::vector<const void*> m_shared;
    std::vector<const void*> m_visible;
    quint64 m_state = 0;

    ShareListAccess() = default;
    ShareListAccess(std::vector<const void*> i_shared, std::vector<const void*> i_visible, quint64 i_state);

    bool SameFolders(const ShareListAccess& i_other) const
    {
        return m_shared == i_other.m_shared && m_visible == i_other.m_visible;
    }
    bool operator==(const ShareListAccess& i_other) const { return SameFolders(i_other) && m_state == i_other.m_state; }
    bool operator!=(const ShareListAccess& i_other) const { return !(*this == i_other); }

    bool Uses(const void* ip_folder) const;
    bool Sees(const void* ip_folder) const;

    // What both allow, each folder at the lesser of its two grants, at the
    // state of the shares of i_now: an access taken when a request was read,
    // narrowed by whatever was withdrawn since, never widened.
    static ShareListAccess Common(const ShareListAccess& i_read, const ShareListAccess& i_now);
};
