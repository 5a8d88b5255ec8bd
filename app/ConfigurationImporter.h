#pragma once

#include <QString>

// Brings the user list of the network's older desktop client into this one.
class ConfigurationImporter {
public:
    // Reads the older client's user-list file and puts every user named in it
    // on the user list. Users already on the list keep their entry and its
    // groups. Returns false, with the store untouched, when the file cannot
    // be opened, ends early or breaks a bound.
    static bool ImportUserList(const QString& i_fileName);
};
