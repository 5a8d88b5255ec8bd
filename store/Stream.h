#pragma once

#include "Persistent.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <limits>
#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class QByteArray;

// The largest string length and container count that a reader accepts.
constexpr quint32 kMaxStreamCount = 0x20000;

// A byte source with the typed reads of the wire encodings: little-endian
// integers, bool as one byte, str/bstr as a u32 length and the bytes, and
// containers as an i32 count and the elements. Every read returns false on a
// short stream or a refused length, and never throws.
class InputStream {
public:
    virtual ~InputStream() = default;
    // Copies exactly i_len bytes, or returns false.
    virtual bool ReadBuffer(void* op_dst, unsigned long i_len) = 0;

    bool Read(bool& o_value);
    bool Read(char& o_value) { return ReadInteger(o_value); }
    bool Read(qint8& o_value) { return ReadInteger(o_value); }
    bool Read(quint8& o_value) { return ReadInteger(o_value); }
    bool Read(qint16& o_value) { return ReadInteger(o_value); }
    bool Read(quint16& o_value) { return ReadInteger(o_value); }
    bool Read(qint32& o_value) { return ReadInteger(o_value); }
    bool Read(quint32& o_value) { return ReadInteger(o_value); }
    bool Read(qint64& o_value) { return ReadInteger(o_value); }
    bool Read(quint64& o_value) { return ReadInteger(o_value); }
    // str: the bytes up to the first NUL, decoded with ToQString.
    bool Read(QString& o_text);
    // bstr: the bytes up to the first NUL, kept raw.
    bool Read(std::string& o_bytes);
    // bstr: every byte, NUL bytes included.
    bool ReadWhole(std::string& o_bytes);
    bool Read(StreamReadable& io_record) { return io_record.Read(*this); }

    template <class A, class B>
    bool Read(std::pair<A, B>& o_pair) { return Read(o_pair.first) && Read(o_pair.second); }
    template <class T, class Alloc>
    bool Read(std::list<T, Alloc>& o_list) { return ReadSequence(o_list); }
    template <class T, class Alloc>
    bool Read(std::vector<T, Alloc>& o_list) { return ReadSequence(o_list); }
    template <class T>
    bool Read(QList<T>& o_list) { return ReadSequence(o_list); }
    template <class T, class Less, class Alloc>
    bool Read(std::set<T, Less, Alloc>& o_set);
    template <class K, class V, class Less, class Alloc>
    bool Read(std::map<K, V, Less, Alloc>& o_map);

    // A length or count: four bytes, refused (after they were consumed) above
    // kMaxStreamCount taken as unsigned, so a negative i32 count fails too.
    bool ReadCount(quint32& o_count);

private:
    template <class T>
    bool ReadInteger(T& o_value);
    template <class Sequence>
    bool ReadSequence(Sequence& o_list);
};

// A byte sink with the typed writes matching InputStream. Every write returns
// false as soon as one WriteBuffer fails, and writes nothing further then.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual bool WriteBuffer(const void* ip_src, unsigned long i_len) = 0;

    bool Write(bool i_value) { return WriteInteger(quint8(i_value ? 1 : 0)); }
    bool Write(char i_value) { return WriteInteger(i_value); }
    bool Write(qint8 i_value) { return WriteInteger(i_value); }
    bool Write(quint8 i_value) { return WriteInteger(i_value); }
    bool Write(qint16 i_value) { return WriteInteger(i_value); }
    bool Write(quint16 i_value) { return WriteInteger(i_value); }
    bool Write(qint32 i_value) { return WriteInteger(i_value); }
    bool Write(quint32 i_value) { return WriteInteger(i_value); }
    bool Write(qint64 i_value) { return WriteInteger(i_value); }
    bool Write(quint64 i_value) { return WriteInteger(i_value); }
    // str: the UTF-8 form cut before the first U+0000.
    bool Write(const QString& i_text);
    // bstr: every byte of the string.
    bool Write(std::string_view i_bytes);
    // A C string would silently become a bool; byte strings go as std::string.
    bool Write(const char* i_text) = delete;
    bool Write(const QByteArray& i_bytes) = delete;
    bool Write(const StreamWritable& i_record) { return i_record.Write(*this); }

    template <class A, class B>
    bool Write(const std::pair<A, B>& i_pair) { return Write(i_pair.first) && Write(i_pair.second); }
    template <class T, class Alloc>
    bool Write(const std::list<T, Alloc>& i_list) { return WriteElements(i_list); }
    template <class T, class Alloc>
    bool Write(const std::vector<T, Alloc>& i_list) { return WriteElements(i_list); }
    template <class T>
    bool Write(const QList<T>& i_list) { return WriteElements(i_list); }
    template <class T, class Less, class Alloc>
    bool Write(const std::set<T, Less, Alloc>& i_set) { return WriteElements(i_set); }
    template <class K, class V, class Less, class Alloc>
    bool Write(const std::map<K, V, Less, Alloc>& i_map) { return WriteElements(i_map); }

private:
    template <class T>
    bool WriteInteger(T i_value);
    template <class Container>
    bool WriteElements(const Container& i_elements);
};

// Both directions over one source and sink (a file, for instance).
class Stream : public InputStream, public OutputStream {
};

template <class T>
bool InputStream::ReadInteger(T& o_value)
{
    using Unsigned = std::make_unsigned_t<T>;
    unsigned char bytes[sizeof(T)];
    if (!ReadBuffer(bytes, sizeof bytes))
        return false;
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = Unsigned(value | Unsigned(Unsigned(bytes[i]) << (8 * i)));
    o_value = T(value);
    return true;
}

template <class Sequence>
bool InputStream::ReadSequence(Sequence& o_list)
{
    o_list.clear();
    quint32 count = 0;
    if (!ReadCount(count))
        return false;
    for (quint32 n = 0; n < count; ++n) {
        typename Sequence::value_type element{};
        if (!Read(element))
            return false;
        o_list.push_back(std::move(element));
    }
    return true;
}

template <class T, class Less, class Alloc>
bool InputStream::Read(std::set<T, Less, Alloc>& o_set)
{
    o_set.clear();
    quint32 count = 0;
    if (!ReadCount(count))
        return false;
    for (quint32 n = 0; n < count; ++n) {
        T element{};
        if (!Read(element))
            return false;
        o_set.insert(std::move(element));
    }
    return true;
}

template <class K, class V, class Less, class Alloc>
bool InputStream::Read(std::map<K, V, Less, Alloc>& o_map)
{
    o_map.clear();
    quint32 count = 0;
    if (!ReadCount(count))
        return false;
    for (quint32 n = 0; n < count; ++n) {
        std::pair<K, V> entry{};
        if (!Read(entry))
            return false;
        o_map.insert_or_assign(std::move(entry.first), std::move(entry.second));
    }
    return true;
}

template <class T>
bool OutputStream::WriteInteger(T i_value)
{
    using Unsigned = std::make_unsigned_t<T>;
    const Unsigned value = Unsigned(i_value);
    unsigned char bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return WriteBuffer(bytes, sizeof bytes);
}

template <class Container>
bool OutputStream::WriteElements(const Container& i_elements)
{
    // A count that does not fit the i32 field would desynchronise the reader.
    const std::size_t count = std::size_t(i_elements.size());
    if (count > std::size_t(std::numeric_limits<qint32>::max()) || !Write(qint32(count)))
        return false;
    for (const auto& element : i_elements) {
        if (!Write(element))
            return false;
    }
    return true;
}
