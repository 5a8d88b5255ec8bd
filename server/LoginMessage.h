#pragma once

#include "store/MemStream.h"

#include <QByteArray>
#include <QString>

// The protocol versions the login carries before and after the hash.
constexpr quint32 kLoginVersion = 157;
constexpr quint32 kLoginMinorVersion = 100;

// 32 lower-case hex digits of the MD5 digest of the user name's UTF-8 bytes
// immediately followed by the password's (each cut at a NUL, as sent).
QByteArray LoginHash(const QString& i_user, const QString& i_password);
// The body of the login message: code 1, user, password, version, hash,
// minor version.
MemStream BuildLoginMessage(const QString& i_user, const QString& i_password);
