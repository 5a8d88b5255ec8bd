#pragma once

#include <QString>
#include <string>

// Names that arrive from peers (or that the user types) become parts of local
// paths only through this function, so that no received name can add or
// climb folders.
namespace LocalNames {

// The local text of one path component, or a null text when the bytes are
// no single safe component: empty, "." or "..", or holding "/", "\" or NUL.
QString Component(const std::string& i_bytes);

// True when a file at the local path ("/"-separated) can be made on the file
// system that is to hold it: no component longer, in bytes, than that file
// system allows for a name, and the whole path shorter than PATH_MAX.
bool FitsFileSystem(const QString& i_path);

// True when the canonical form of i_path (an existing file or folder) lies
// inside the canonical form of i_root, or is i_root itself.
bool IsInside(const QString& i_path, const QString& i_root);

} // namespace LocalNames
