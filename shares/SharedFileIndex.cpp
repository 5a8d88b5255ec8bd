// The word index of the shared files: every word of a file's folder path and
// name that a search may look up is a "search_token" item connected to it.
// The folder and the name are split apart: the backslash that joins them is
// a separator, so no word spans both.
#include "SearchParser.h"
#include "SharedFoldersManager.h"

ItemSet SharedFoldersManager::WordTokens(const QString& i_text)
{
    const QString text = i_text.toLower();
    Type* tokens = d.GetType("search_token");
    ItemSet words;
    const int length = text.size();
    for (int start = 0; start < length;) {
        int end = start;
        while (end < length && !SearchParser::IsSearchTokenSeparator(text[end]))
            ++end;
        const QStringView word = QStringView(text).mid(start, end - start);
        if (SearchParser::IsValidSearchToken(word)) {
            const QByteArray bytes = word.toUtf8();
            words.insert(tokens->GetItem(Value(std::string_view(bytes.constData(), size_t(bytes.size())))));
        }
        start = end + 1;
    }
    return words;
}

void SharedFoldersManager::TokenizeSharedFile(const Item& i_file)
{
    IndexSharedFile(i_file, WordTokens(i_file["shared_file_folder"].AsString()));
}

void SharedFoldersManager::IndexSharedFile(const Item& i_file, const ItemSet& i_folderWords)
{
    i_file += i_folderWords;
    i_file += WordTokens(i_file["shared_file_name"].AsString());
}
