#include "SharesSchema.h"

#include "store/DataSaver.h"

namespace {

struct Declaration {
    const char* mp_name;
    Primacy m_primacy;
    bool m_valueLess;
    bool m_createOnGet;
};

// The cardinalities as seen from each end: how many items of the second type
// one item of the first holds, and the reverse.
struct Relation {
    const char* mp_first;
    const char* mp_second;
    OneOrMany m_firstHolds;
    OneOrMany m_secondHolds;
};

const Declaration kTypes[] = {
    {"shared_folder", Primary, false, true},
    {"shared_public", Tertiary, true, true},
    {"shared_userlist", Tertiary, true, true},
    {"visible_to_non_shared", Tertiary, true, true},
    {"shared_folder_id", Tertiary, false, true},
    {"search_request", Primary, false, false},
    {"search_request_text", Primary, false, true},
    {"search_correlation", Secondary, true, true},
    {"correlation_text", Tertiary, false, true},
    {"correlation_rank", Tertiary, false, true},
    {"wish_list_item", Primary, false, true},
    {"wish_list_item_enabled", Tertiary, true, true},
    {"unshared", Tertiary, true, true},
};

const Relation kRelations[] = {
    {"shared_folder", "shared_public", One, Many},
    {"shared_folder", "shared_userlist", One, Many},
    {"shared_folder", "visible_to_non_shared", One, Many},
    {"shared_folder", "user_list_group", Many, Many},
    {"shared_folder", "shared_folder_id", One, One},
    {"search_request", "search_request_text", One, Many},
    {"search_request", "wish_list_item", One, Many},
    {"search_request_text", "search_correlation", Many, One},
    {"search_correlation", "correlation_text", One, Many},
    {"search_correlation", "correlation_rank", One, Many},
    {"wish_list_item", "wish_list_item_enabled", One, Many},
    {"user", "unshared", One, Many},
};

void DeclareSavedTypes()
{
    for (const char* type : {"shared_folder", "visible_to_non_shared", "wish_list_item",
                             "wish_list_item_enabled", "unshared"})
        dataSaver->AddSavedType(type);
    for (const char* type : {"shared_public", "shared_userlist", "shared_folder_id"})
        dataSaver->AddSavedByConnectionType(type, "shared_folder");
    dataSaver->AddSavedByConnectionType("user", "unshared");
}

} // namespace

namespace SharesSchema {

void Declare()
{
    for (const Declaration& type : kTypes)
        d.NewType(type.mp_name, type.m_primacy, type.m_valueLess, type.m_createOnGet);
    for (const Relation& relation : kRelations)
        d.GetType(relation.mp_first)
            ->RelateToType(d.GetType(relation.mp_second), relation.m_secondHolds, relation.m_firstHolds, false);
    if (dataSaver)
        DeclareSavedTypes();
}

} // namespace SharesSchema
