#pragma once

// Server messages as the benchmarks' stand-ins send them: the frame around a
// message, and the join answer of a large room.

#include "store/MemStream.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

namespace bench {

// The frame of a server message whose code and fields the stream holds: its
// length, then those bytes.
inline QByteArray Framed(const MemStream& i_fields)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToLittleEndian(quint32(i_fields.GetWriteIndex()), frame.data());
    frame.append(i_fields.GetBuffer(), int(i_fields.GetWriteIndex()));
    return frame;
}

// The name of the n-th user of a join answer.
inline QString JoinerName(int i_n)
{
    return QString("user %1 %2").arg(QChar('a' + i_n % 26)).arg(i_n);
}

// A join answer (14) for the room with i_users users, with statistics and
// countries (none for every third user).
inline QByteArray JoinFrame(const QString& i_room, int i_users)
{
    MemStream fields;
    fields.Write(quint32(14));
    fields.Write(i_room);
    fields.Write(quint32(i_users));
    for (int n = 0; n < i_users; ++n)
        fields.Write(JoinerName(n));
    fields.Write(quint32(i_users));
    for (int n = 0; n < i_users; ++n)
        fields.Write(qint32(1));
    fields.Write(quint32(i_users));
    for (int n = 0; n < i_users; ++n) {
        fields.Write(qint32(n * 7 % 90000));
        fields.Write(qint64(0));
        fields.Write(qint32(n % 5000));
        fields.Write(qint32(0));
    }
    fields.Write(quint32(i_users));
    for (int n = 0; n < i_users; ++n)
        fields.Write(qint32(0));
    fields.Write(quint32(i_users));
    for (int n = 0; n < i_users; ++n)
        fields.Write(QString(n % 3 == 0 ? "" : "us"));
    return Framed(fields);
}

} // namespace bench
