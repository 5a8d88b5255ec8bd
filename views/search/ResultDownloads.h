#pragma once

#include "store/Data.h"

#include <QString>

// Queueing the files of search results as downloads, each tied to the text
// of the search that found it, so that the transfers can offer to run that
// search again.
namespace ResultDownloads {

// Queues the result's file from the user who offered it (no save level, no
// local subfolder) and ties the entry to the search text; the entry.
Item Queue(const Item& i_result, bool i_single, const QString& i_searchText);
// Whether downloads of whole folders skip the result's file by its extension.
bool IsExcluded(const Item& i_result);

} // namespace ResultDownloads
