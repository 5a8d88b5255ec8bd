#pragma once

#include <QString>
#include <set>
#include <string>

// Brings the user list of the network's older desktop client into this one.
class ConfigurationImporter {
public:
    // Reads the older client's user-list file and puts every user named in it
    // on the user list. Users already on the list keep their entry and its
    // groups. Returns false, with the store untouched, when the file cannot
    // be opened, ends early or breaks a bound.
    static bool ImportUserList(const QString& i_fileName);

    // The two halves of the import, for running them apart.
    // Reads the names of the file, each once, in byte order; false when the
    // file cannot be opened, ends early or breaks a bound. Touches no store,
    // so any thread may call it.
    static bool ReadUserList(const QString& i_fileName, std::set<std::string>& o_names);
    // Gives the user a user-list entry unless it already has one; false when
    // the store does not declare the user list.
    static bool AddToUserList(const std::string& i_name);
};
