/*
 * Declares the item types behind the search views, relates them to one another and to types that
 * must already exist, such as user and search_result, and names those to be saved. Within a
 * function the types come before the relations, because Relate looks up both ends by name. Without
 * a data saver the types and relations are still set up, but none is marked for saving.
 */
#include "SearchSchema.h"

#include "store/Data.h"
#include "store/DataSaver.h"

namespace {

// An entry of the brace lists below: the type's name, its primacy, and whether its items carry no
// value.
struct Declaration {
    const char* mp_name;
    Primacy m_primacy;
    bool m_valueLess;
};

// How many items of the second type one item of the first holds, and the reverse.
struct Relation {
    const char* mp_first;
    const char* mp_second;
    OneOrMany m_secondPerFirst;
    OneOrMany m_firstPerSecond;
    bool m_owning;
};

void DeclareTypes(std::initializer_list<Declaration> i_types)
{
    for (const Declaration& type : i_types)
        d.NewType(type.mp_name, type.m_primacy, type.m_valueLess, true);
}

void Relate(const Relation& i_relation)
{
    // The store takes the first-per-second count before the second-per-first one, the reverse of
    // the field order. Swapped, one page with many user rows would become one user row with many
    // pages.
    d.GetType(i_relation.mp_first)
        ->RelateToType(d.GetType(i_relation.mp_second), i_relation.m_firstPerSecond, i_relation.m_secondPerFirst,
                       i_relation.m_owning);
}

void Relate(std::initializer_list<Relation> i_relations)
{
    for (const Relation& relation : i_relations)
        Relate(relation);
}

void SaveTypes(std::initializer_list<const char*> i_types)
{
    if (!dataSaver)
        return;
    for (const char* type : i_types)
        dataSaver->AddSavedType(type);
}

} // namespace

namespace SearchSchema {

void DeclareResultsViewTypes()
{
    // The alerted type is the valueless one: a page is either connected to its single shared item
    // or not.
    DeclareTypes({{"search_results_widget", Primary, false},
                  {"search_results_widget_alerted", Tertiary, true},
                  {"expand_folders", Tertiary, false},
                  {"expand_users", Tertiary, false},
                  {"search_results_user_node", Secondary, false},
                  {"search_results_folder_node", Secondary, false},
                  {"search_result_node", Secondary, false}});
    // The entry for search_results_user_node and user reads: a row node has one user, a user may
    // have many row nodes. Ownership runs from the page to its user nodes and on to their folder
    // nodes.
    Relate({{"search_results_widget", "search_request", Many, One, false},
            {"search_results_widget", "wish_list_item", One, One, false},
            {"search_results_widget", "search_results_widget_alerted", One, Many, false},
            {"search_results_widget", "expand_folders", One, Many, false},
            {"search_results_widget", "expand_users", One, Many, false},
            {"search_results_widget", "search_results_user_node", Many, One, true},
            {"search_results_user_node", "user", One, Many, false},
            {"search_results_user_node", "search_results_folder_node", Many, One, true},
            {"search_results_folder_node", "search_result_file_folder", One, Many, false},
            {"search_result_node", "search_result", One, One, false},
            {"search_result_node", "search_results_folder_node", One, Many, false}});
}

void DeclareWishListTypes()
{
    DeclareTypes({{"wish_list_node", Primary, false},
                  {"wish_list_node_checkbox", Primary, false},
                  {"wish_list_item_filter_text", Tertiary, false}});
    Relate({{"wish_list_item", "wish_list_node", One, One, false},
            {"wish_list_node", "wish_list_node_checkbox", One, One, false},
            {"wish_list_item", "wish_list_item_filter_text", One, Many, false}});
    // The row and check box types are left out, so only the filter text is saved.
    SaveTypes({"wish_list_item_filter_text"});
}

void DeclareDownloadSearchText()
{
    // One text may belong to many downloads, while a download remembers a single text.
    Relate({"search_request_text", "download_entry", Many, One, false});
    if (dataSaver)
        dataSaver->AddSavedByConnectionType("search_request_text", "download_entry");
}

void DeclareSavedFilters()
{
    DeclareTypes({{"saved_filter", Primary, false}});
    SaveTypes({"saved_filter"});
}

void DeclareHistory()
{
    DeclareTypes({{"search_record", Primary, false}, {"search_time", Tertiary, false}});
    // Many records may share one time, but a record has only one.
    Relate({"search_record", "search_time", One, Many, false});
    SaveTypes({"search_record", "search_time"});
}

} // namespace SearchSchema
