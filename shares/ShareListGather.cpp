// The share list's records read out of the store in slices with a time
// budget, folder by folder and file by file.
#include "ShareListGather.h"

#include "store/Data.h"

namespace {

// How many files go in between two looks at the clock.
constexpr size_t kFilesPerClockCheck = 64;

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

bool ShareListGather::Step(const QElapsedTimer& i_clock, qint64 i_budgetNs)
{
    while (m_part < 2) {
        if (m_folder == m_folders[m_part].size()) {
            ++m_part;
            m_folder = 0;
            continue;
        }
        if (!StepFolder(i_clock, i_budgetNs))
            return false;
        if (i_clock.nsecsElapsed() > i_budgetNs)
            return m_part == 2;
    }
    return true;
}

// False when the budget ran out inside the folder.
bool ShareListGather::StepFolder(const QElapsedTimer& i_clock, qint64 i_budgetNs)
{
    if (!m_inFolder) {
        const Item folder = m_folders[m_part][m_folder];
        // A folder without files is listed too, with none.
        mp_target = &Target()[WirePath(folder.AsStdString())];
        const ItemSet files = folder.GetItems("shared_file");
        m_files.assign(files.begin(), files.end());
        m_file = 0;
        m_inFolder = true;
    }
    while (m_file < m_files.size()) {
        AddShareListRecord(*mp_target, m_files[m_file++]);
        if (m_file % kFilesPerClockCheck == 0 && m_file < m_files.size() && i_clock.nsecsElapsed() > i_budgetNs)
            return false;
    }
    m_inFolder = false;
    m_files.clear();
    m_files.shrink_to_fit();
    ++m_folder;
    if (m_folder == m_folders[m_part].size()) {
        ++m_part;
        m_folder = 0;
    }
    return true;
}

ShareListPacker::Lists ShareListGather::Take()
{
    return std::move(m_lists);
}
