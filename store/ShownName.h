#pragma once

#include <QString>

// Names from other users (files, folders, users, rooms) as they are shown:
// every bidirectional control character is replaced by a visible mark such
// as "[U+202E]", so that no name can reorder its own letters on the screen
// ("rtl" + U+202E + "evil.exe" would read "rtlexe.live"). Only for showing:
// stored, exported and sent names keep their real characters.
QString ShownName(const QString& i_name);
