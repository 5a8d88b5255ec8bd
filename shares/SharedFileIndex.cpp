// The word index of the shared files: every word of a file's folder path and
// name that a search may look up is a "search_token" item connected to it.
#include "SearchParser.h"
#include "SharedFoldersManager.h"

void SharedFoldersManager::TokenizeSharedFile(const Item& i_file)
{
    const QString path = (i_file["shared_file_folder"].AsString() + '\\' + i_file["shared_file_name"].AsString()).toLower();
    Type* tokens = d.GetType("search_token");
    const int length = path.size();
    for (int start = 0; start < length;) {
        int end = start;
        while (end < length && !SearchParser::IsSearchTokenSeparator(path[end]))
            ++end;
        const QString word = path.mid(start, end - start);
        if (SearchParser::IsValidSearchToken(word))
            i_file += tokens->GetItem(Value(word));
        start = end + 1;
    }
}
