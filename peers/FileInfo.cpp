#include "FileInfo.h"

#include "store/GeneralFunctions.h"
#include "store/Item.h"
#include "store/Stream.h"

#include <tuple>

bool AttributeMap::Read(InputStream& io_stream)
{
    // The list is cleared once the extension has been read, before the count.
    return io_stream.Read(m_extension) && io_stream.Read(m_attributes);
}

bool AttributeMap::Write(OutputStream& io_stream) const
{
    return io_stream.Write(m_extension) && io_stream.Write(m_attributes);
}

bool FileInfo::Read(InputStream& io_stream)
{
    quint8 present = 0;
    if (!io_stream.Read(present))
        return false;
    if (present == 0)
        return true;
    // The name is kept whole, NUL bytes included: a download asks for a file
    // by the very bytes its owner announced, and the local name rule, not a
    // cut, refuses what holds a NUL.
    return io_stream.ReadWhole(m_name) && io_stream.Read(m_size) && m_attributes.Read(io_stream);
}

bool FileInfo::Write(OutputStream& io_stream) const
{
    return io_stream.Write(quint8(1)) && io_stream.Write(m_name) && io_stream.Write(m_size)
        && m_attributes.Write(io_stream);
}

bool FileInfo::operator<(const FileInfo& i_other) const
{
    return std::tie(m_name, m_size) < std::tie(i_other.m_name, i_other.m_size);
}

FileInfo MakeSharedFileInfo(const Item& i_sharedFile, const std::string& i_publishedName)
{
    FileInfo info;
    info.m_name = i_publishedName;
    info.m_size = i_sharedFile["shared_file_size"].AsInt64();
    if (GetFileExtension(i_sharedFile["shared_file_name"].AsStdString()) != "mp3")
        return info;
    info.m_attributes.m_extension = "mp3";
    if (const Item bitrate = i_sharedFile["bitrate"]; bitrate.IsNotNull())
        info.m_attributes.m_attributes.emplace_back(AttributeBitrate, bitrate.AsInt());
    if (const Item mode = i_sharedFile["bitrate_mode"]; mode.IsNotNull())
        info.m_attributes.m_attributes.emplace_back(AttributeVbr, mode.AsStdString() == "vbr" ? 1 : 0);
    return info;
}
