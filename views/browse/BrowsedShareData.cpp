// A received folder map turned into the items of a browsed share, at once
// or a piece at a time.
#include "BrowsedShareBuilder.h"
#include "SharesForm.h"

#include "store/GeneralFunctions.h"

namespace {

// Files added by one step of a piece-wise build.
constexpr int kFilesPerStep = 64;

// The attributes that have items of their own; other codes are ignored.
void AddAttributes(const Item& i_file, const AttributeMap& i_attributes)
{
    for (const auto& [code, value] : i_attributes.m_attributes) {
        if (code == AttributeBitrate)
            i_file += d.GetType("bitrate")->GetItem(Value(int(value)));
        else if (code == AttributeDuration)
            i_file += d.GetType("length_seconds")->GetItem(Value(int(value)));
        else if (code == AttributeVbr)
            i_file += d.GetType("bitrate_mode")->GetItem(Value(value != 0 ? "vbr" : "cbr"));
    }
}

// Adds files from io_next on, at most i_count of them.
void AddFiles(const Item& i_folder, FileInfoSet::const_iterator& io_next, FileInfoSet::const_iterator i_end,
              std::size_t i_count)
{
    Type* names = d.GetType("user_share_file_name");
    Type* sizes = d.GetType("file_size");
    for (; io_next != i_end && i_count > 0; ++io_next, --i_count) {
        const FileInfo& info = *io_next;
        const Item file = i_folder.NewItem("user_share_file");
        file += names->GetItem(Value(info.m_name));
        file += sizes->GetItem(Value(static_cast<long long>(info.m_size)));
        AddAttributes(file, info.m_attributes);
    }
}

// The folder of the parent path on the same share, when the list has one;
// the name lookup creates nothing.
Item ParentFolder(const Item& i_share, const std::string& i_path)
{
    const std::string parentPath = GetParentFolder(i_path);
    if (parentPath == i_path)
        return Item();
    const Item name = d.GetType("user_share_folder_name")->HasItem(Value(parentPath));
    if (name.IsNull())
        return Item();
    return name.GetItems("user_share_folder").Connected(i_share);
}

void LinkToParent(const Item& i_folder, const Item& i_parent)
{
    const Item parentRecord = i_folder.NewItem("user_share_folder_parent");
    const Item childRecord = i_parent.NewItem("user_share_folder_child");
    parentRecord += childRecord;
}

// A folder without its files, linked to its parent when the share has it.
Item AddFolder(const Item& i_share, bool i_isPrivate, const std::string& i_path)
{
    const Item folder = i_share.NewItem("user_share_folder");
    if (i_isPrivate)
        folder += d.GetType("is_private")->GetGlobalNullItem();
    folder += d.GetType("user_share_folder_name")->GetItem(Value(i_path));
    const Item parent = ParentFolder(i_share, i_path);
    if (parent.IsNotNull())
        LinkToParent(folder, parent);
    return folder;
}

} // namespace

// A path sorts after its parent path in the map, so a parent of the same map
// exists before its children; a private folder finds a public parent when
// the private map is added second.
void SharesForm::CreateUserShareData(const Item& i_share, bool i_isPrivate, const FileInfoMap& i_folders,
                                     const AttributeTranslationTable&)
{
    for (const auto& [path, files] : i_folders) {
        auto next = files.begin();
        AddFiles(AddFolder(i_share, i_isPrivate, path), next, files.end(), files.size());
    }
}

BrowsedShareBuilder::BrowsedShareBuilder(std::shared_ptr<const ReceivedShareList> ip_list, bool i_withPrivate)
    : mp_list(std::move(ip_list)), m_withPrivate(i_withPrivate), m_share(d.GetType("user_share")->NewItem()),
      m_nextFolder(mp_list->m_share.begin())
{
}

const FileInfoMap* BrowsedShareBuilder::CurrentMap() const
{
    return m_inPrivate ? &mp_list->m_privateShare : &mp_list->m_share;
}

// The same items in the same order as CreateUserShareData over the public
// map and then the private one.
bool BrowsedShareBuilder::AddNext()
{
    while (m_nextFolder == CurrentMap()->end()) {
        if (m_inPrivate || !m_withPrivate)
            return false;
        m_inPrivate = true;
        m_nextFolder = mp_list->m_privateShare.begin();
    }
    const FileInfoSet& files = m_nextFolder->second;
    if (m_folder.IsNull()) {
        m_folder = AddFolder(m_share, m_inPrivate, m_nextFolder->first);
        m_nextFile = files.begin();
    }
    AddFiles(m_folder, m_nextFile, files.end(), kFilesPerStep);
    if (m_nextFile == files.end()) {
        m_folder = Item();
        ++m_nextFolder;
    }
    return true;
}
