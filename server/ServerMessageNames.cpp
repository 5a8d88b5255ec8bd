/*
 * Finds the name of a message code in a table generated from LK_SERVER_CODES.
 */
#include "Server.h"
#include "ServerCodes.h"

#include <algorithm>
#include <iterator>

namespace {

struct CodeName {
    int m_code;
    const char* mp_name;
};

#define LK_SERVER_CODE_NAME(name, code) {code, #name},
constexpr CodeName kNames[] = {LK_SERVER_CODES(LK_SERVER_CODE_NAME)};
#undef LK_SERVER_CODE_NAME

} // namespace

QString Server::MessageCodeToString(int i_code)
{
    // The search needs the list in ascending code order. It stops at the first code not below the
    // wanted one, hence the equality check afterwards.
    const auto found = std::lower_bound(std::begin(kNames), std::end(kNames), i_code,
                                        [](const CodeName& i_entry, int i_wanted) { return i_entry.m_code < i_wanted; });
    if (found == std::end(kNames) || found->m_code != i_code)
        return QString();
    return QString::fromLatin1(found->mp_name);
}

