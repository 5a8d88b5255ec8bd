// The share list's records read out of the store in short steps, folder by
// folder and file by file.
#include "ShareListGather.h"

#include "store/Data.h"

#include <algorithm>

namespace {

// How many files one step adds at most: well under a millisecond's work.
constexpr size_t kFilesPerStep = 256;

} // namespace

std::string WirePath(std::string i_path)
{
    for (char& c : i_path)
        if (c == '/')
            c = '\\';
    return i_path;
}

void AddShareListRecord(FileInfoSet& io_files, const Item& i_file)
{
    io_files.insert(MakeSharedFileInfo(i_file, i_file["shared_file_name"].AsStdString()));
}

ShareListGather::ShareListGather(std::vector<Item> i_publicFolders, std::vector<Item> i_privateFolders)
    : m_folders{std::move(i_publicFolders), std::move(i_privateFolders)}
{
}

bool ShareListGather::Step()
{
    while (m_part < 2 && m_folder == m_folders[m_part].size()) {
        ++m_part;
        m_folder = 0;
    }
    if (m_part == 2)
        return true;
    StepFolder();
    return false;
}

// Opens the next folder, or adds the next files of the one begun.
void ShareListGather::StepFolder()
{
    if (!m_inFolder) {
        const Item folder = m_folders[m_part][m_folder];
        // A folder without files is listed too, with none.
        mp_target = &Target()[WirePath(folder.AsStdString())];
        const ItemSet files = folder.GetItems("shared_file");
        m_files.assign(files.begin(), files.end());
        m_file = 0;
        m_inFolder = true;
        return;
    }
    const size_t end = std::min(m_files.size(), m_file + kFilesPerStep);
    while (m_file < end)
        AddShareListRecord(*mp_target, m_files[m_file++]);
    if (m_file < m_files.size())
        return;
    m_inFolder = false;
    m_files.clear();
    m_files.shrink_to_fit();
    ++m_folder;
}

ShareListPacker::Lists ShareListGather::Take()
{
    return std::move(m_lists);
}
