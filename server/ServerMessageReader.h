#pragma once

#include "TCPAddress.h"
#include "store/MemStream.h"
#include "store/UserStats.h"

#include <QString>
#include <set>
#include <vector>

// Reads the fields of a message from the central server. Such messages are
// taken as they come, never validated: a field that the body no longer holds
// reads as 0, false or empty; a string longer than the stream allows reads as
// empty after its length; a count above the stream's bound gives an empty
// list, and a list cut short keeps the elements read completely.
class ServerMessageReader {
public:
    explicit ServerMessageReader(MemStream& io_stream) : m_stream(io_stream) {}

    bool Flag() { return Number<quint8>() != 0; }
    quint16 U16() { return Number<quint16>(); }
    quint32 U32() { return Number<quint32>(); }
    qint32 I32() { return Number<qint32>(); }
    QString Str();
    // Reads a string only when the body holds a complete one.
    bool TryStr(QString& o_text);
    UserStats Stats();
    TCPAddress Address();
    std::vector<QString> StrList() { return Sequence<std::vector<QString>>(); }
    std::vector<qint32> I32List() { return Sequence<std::vector<qint32>>(); }
    std::vector<UserStats> StatsList() { return Sequence<std::vector<UserStats>>(); }
    // A set ordered by QString comparison, duplicates dropped.
    std::set<QString> StrSet() { return Sequence<std::set<QString>>(); }
    // Pairs of a string and a second record (an address, a rank) behind a
    // count; the first pair the body does not hold completely ends the list.
    template <class T>
    std::vector<std::pair<QString, T>> Pairs();

    MemStream& Stream() { return m_stream; }

private:
    template <class T>
    T Number()
    {
        T value = 0;
        m_stream.Read(value);
        return value;
    }
    template <class Container>
    Container Sequence()
    {
        Container elements;
        m_stream.Read(elements);
        return elements;
    }

    MemStream& m_stream;
};

template <class T>
std::vector<std::pair<QString, T>> ServerMessageReader::Pairs()
{
    return Sequence<std::vector<std::pair<QString, T>>>();
}
