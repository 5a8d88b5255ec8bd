#pragma once

#include <QString>

class Item;

// Where a download lives on the local disk: the download folder D holds
// "downloading" and "complete" (or, with "dont_split_downloads", both in D),
// and under them the kept components K of the remote folder. Paths are built
// with "\" and turned into the local form just before each file operation.
namespace DownloadFolders {

// The folder that holds the running ("downloading") or finished downloads.
QString Root(bool i_complete);
// The internal form with every "\" turned into "/".
QString LocalForm(const QString& i_internal);
// K, each component with a "\" in front; a null text when a component can
// give no safe local name. "." and ".." (and empty) components are left out.
QString KeptComponents(const Item& i_entry, bool i_withLocalSubfolder, bool* op_safe);
// How many components of the remote folder below the outermost kept one the
// entry keeps ("subfolder_save_level"), within a depth any layout could want.
int SaveLevel(const Item& i_entry);

} // namespace DownloadFolders
