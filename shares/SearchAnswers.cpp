// Answers to other users' searches: the words a search must hold are looked
// up in the word index, the files holding all of them are filtered by the
// part and excluded words, and what the searching user may download or only
// see goes back to that user as one compressed search result.
#include "SharedFoldersManager.h"

#include "CompressedMessage.h"
#include "SearchParser.h"
#include "UploadQueueLink.h"
#include "peers/DNetManager.h"
#include "peers/PeerCodes.h"
#include "server/Server.h"
#include "store/Log.h"
#include "store/Settings.h"

#include <QPointer>
#include <algorithm>
#include <vector>

namespace {

// More candidates than this and the search is not answered at all.
constexpr std::size_t kMaxCandidates = 2000;

// The files holding every word, walked from the word with the fewest; false
// when there are more than the limit (the walk stops there).
bool Candidates(std::vector<Item> io_words, ItemSet& o_files)
{
    std::sort(io_words.begin(), io_words.end(), [](const Item& a, const Item& b) {
        return a.GetItemCount("shared_file") < b.GetItemCount("shared_file");
    });
    // One word: its files are the candidates, so its count alone decides,
    // without copying a common word's hundreds of thousands of files.
    if (io_words.size() == 1 && io_words.front().GetItemCount("shared_file") > qint64(kMaxCandidates))
        return false;
    for (const Item& file : io_words.front().GetItems("shared_file")) {
        if (!std::all_of(io_words.begin() + 1, io_words.end(), [&](const Item& word) { return word.IsConnected(file); }))
            continue;
        if (o_files.size() == kMaxCandidates)
            return false;
        o_files.insert(file);
    }
    return true;
}

bool PassesFilters(const Item& i_file, const SearchParser& i_parser)
{
    const QString path =
        (i_file["shared_file_folder"].AsString() + "/" + i_file["shared_file_name"].AsString()).toLower();
    for (const QString& excluded : i_parser.GetExcludedTokenSet())
        if (path.contains(excluded))
            return false;
    for (const QString& part : i_parser.GetIncludedPartTokenSet())
        if (!path.contains(part))
            return false;
    return true;
}

ItemSet InFolders(const ItemSet& i_files, const ItemSet& i_folders)
{
    ItemSet inside;
    for (const Item& file : i_files)
        if (!file["shared_file_folder"].GetItems("shared_folder").Common(i_folders).empty())
            inside.insert(file);
    return inside;
}

} // namespace

void SharedFoldersManager::ConnectPeers()
{
    if (peerMessenger) {
        peerMessenger->SetSharedFilesSource(this);
        connect(peerMessenger, &PeerMessenger::SharedFilesInFolderRequested, this,
                &SharedFoldersManager::OnFilesInFoldersRequested);
        connect(peerMessenger, &PeerMessenger::ReceivedSearchResults, this,
                &SharedFoldersManager::OnReceivedSearchResults);
    }
    if (gp_server)
        connect(gp_server, &Server::DirectFileSearch, this, &SharedFoldersManager::OnDirectFileSearch);
    if (dnetManager)
        connect(dnetManager, &DNetManager::DNetSearchRequest, this, &SharedFoldersManager::OnDNetSearchRequest);
}

// A search of a user whose address the answer waits for is answered once
// the server reports it (or the wait runs out).
void SharedFoldersManager::OnDirectFileSearch(QString i_user, quint32 i_req, QString i_search)
{
    if (i_user == Settings::Get("username"))
        return;
    const QPointer<SharedFoldersManager> self(this);
    auto answer = [self, i_user, i_req, i_search] {
        if (self)
            emit self->SearchProcessed(i_search, self->ProcessSearch(i_user, i_req, i_search));
    };
    if (peerMessenger)
        peerMessenger->AfterUserAddress(i_user, answer);
    else
        answer();
}

void SharedFoldersManager::OnDNetSearchRequest(QString i_user, quint32 i_req, QString i_searchText)
{
    OnDirectFileSearch(i_user, i_req, i_searchText);
}

bool SharedFoldersManager::ProcessSearch(const QString& i_user, quint32 i_token, const QString& i_text)
{
    if (Settings::GetUnsaved("finish_uploads_and_quit") == "yes")
        return false;
    SearchParser parser;
    if (!parser.SetSearchText(i_text) || parser.GetIncludedTokenSet().empty())
        return false;
    std::vector<Item> words;
    for (const QString& token : parser.GetIncludedTokenSet()) {
        const Item word = d.GetType("search_token")->HasItem(Value(token));
        if (word.IsNull())
            return false;
        words.push_back(word);
    }
    ItemSet candidates;
    if (!Candidates(words, candidates))
        return false;
    ItemSet matches;
    for (const Item& file : candidates)
        if (PassesFilters(file, parser))
            matches.insert(file);
    const ItemSet publicFiles = InFolders(matches, GetUserSharedFolders(i_user));
    const ItemSet privateFiles = InFolders(matches, GetUserVisibleNotSharedFolders(i_user)) - publicFiles;
    if (publicFiles.empty() && privateFiles.empty())
        return false;

    std::list<FileInfo> publicRecords;
    std::list<FileInfo> privateRecords;
    FileItemsToFileInfoList(publicFiles, publicRecords);
    FileItemsToFileInfoList(privateFiles, privateRecords);
    const bool freeSlot = !uploadQueueLink || uploadQueueLink->IsFreeToUpload();
    const quint32 queued = uploadQueueLink ? quint32(uploadQueueLink->QueuedUploadCount()) : 0;
    MemStream payload;
    (void)(payload.Write(Settings::Get("username")) && payload.Write(i_token) && payload.Write(publicRecords) &&
           payload.Write(quint8(freeSlot ? 1 : 0)) && payload.Write(quint32(Settings::Get("upload_speed").toUInt())) &&
           payload.Write(queued) && payload.Write(AttributeTranslationTable()) && payload.Write(privateRecords));
    MemStream message = CompressedMessage(PM_FILE_SEARCH_RESULT, payload);
    Log("Search", 1, QString("Sending search results to user %1 for search string %2").arg(i_user, i_text));
    if (peerMessenger)
        peerMessenger->SendMessageToUser(i_user, message);
    return true;
}
