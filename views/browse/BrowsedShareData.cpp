// A received folder map turned into the items of a browsed share.
#include "SharesForm.h"

#include "store/GeneralFunctions.h"

namespace {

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

void AddFiles(const Item& i_folder, const FileInfoSet& i_files)
{
    Type* names = d.GetType("user_share_file_name");
    Type* sizes = d.GetType("file_size");
    for (const FileInfo& info : i_files) {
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

} // namespace

// A path sorts after its parent path in the map, so a parent of the same map
// exists before its children; a private folder finds a public parent when
// the private map is added second.
void SharesForm::CreateUserShareData(const Item& i_share, bool i_isPrivate, const FileInfoMap& i_folders,
                                     const AttributeTranslationTable&)
{
    Type* folderNames = d.GetType("user_share_folder_name");
    for (const auto& [path, files] : i_folders) {
        const Item folder = i_share.NewItem("user_share_folder");
        if (i_isPrivate)
            folder += d.GetType("is_private")->GetGlobalNullItem();
        folder += folderNames->GetItem(Value(path));
        const Item parent = ParentFolder(i_share, path);
        if (parent.IsNotNull())
            LinkToParent(folder, parent);
        AddFiles(folder, files);
    }
}
