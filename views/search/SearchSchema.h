#pragma once

// The item types and relations of the search views, declared by the Search
// tab's start-up before the store is loaded.
namespace SearchSchema {

// The types of results views and their rows, and their relations to the
// requests, users and folders they show.
void DeclareResultsViewTypes();
// The wish-list rows, their check boxes and the wishes' filter texts.
void DeclareWishListTypes();
// A search text is saved while a queued download remembers it.
void DeclareDownloadSearchText();
// The saved result filters.
void DeclareSavedFilters();
// The search history: records and their times, both saved.
void DeclareHistory();

} // namespace SearchSchema
