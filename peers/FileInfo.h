#pragma once

#include "store/Persistent.h"

#include <QtGlobal>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Item;

// Attribute codes of a shared file.
enum FileAttributeCode : quint32 {
    AttributeBitrate = 0,  // kbit/s
    AttributeDuration = 1, // seconds
    AttributeVbr = 2       // non-zero for a variable bitrate
};

// A file's extension and its coded attributes, in the order they were added
// (a code may occur more than once).
class AttributeMap : public Persistent {
public:
    using Attribute = std::pair<quint32, qint32>;

    bool Read(InputStream& io_stream) override;
    bool Write(OutputStream& io_stream) const override;

    std::string m_extension;
    std::vector<Attribute> m_attributes;
};

// One shared file as peers exchange it. The name is raw bytes: a whole path
// in a search result, a bare file name in share lists and folder listings.
class FileInfo : public Persistent {
public:
    bool Read(InputStream& io_stream) override;
    bool Write(OutputStream& io_stream) const override;

    // By name bytes (unsigned, a prefix first), then by size: records equal in
    // both are one member of a set, whatever their attributes.
    bool operator<(const FileInfo& i_other) const;

    std::string m_name;
    qint64 m_size = 0;
    AttributeMap m_attributes;
};

using FileInfoSet = std::set<FileInfo>;
// Folder (bytes) to the files in it.
using FileInfoMap = std::map<std::string, FileInfoSet>;
// Attribute code to its name; sent empty and never consulted.
using AttributeTranslationTable = std::map<quint32, std::string>;

// The record of a "shared_file" item as published: the given name, the size
// of its "shared_file_size", and for MP3 files the extension "mp3" with the
// bitrate and the bitrate mode when they are known.
FileInfo MakeSharedFileInfo(const Item& i_sharedFile, const std::string& i_publishedName);
