/*
 * Builds the body of the login message by writing its fields in a fixed order, with a hash
 * computed from the same user name and password that it carries.
 */
#include "LoginMessage.h"

#include "ServerCodes.h"

#include <QCryptographicHash>

namespace {

QByteArray WireBytes(const QString& i_text)
{
    QByteArray bytes = i_text.toUtf8();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return bytes;
}

} // namespace

QByteArray LoginHash(const QString& i_user, const QString& i_password)
{
    // Each part is cut before joining; cutting the joined bytes would lose the password whenever
    // the name held a NUL.
    return QCryptographicHash::hash(WireBytes(i_user) + WireBytes(i_password), QCryptographicHash::Md5).toHex();
}

MemStream BuildLoginMessage(const QString& i_user, const QString& i_password)
{
    MemStream message;
    const QByteArray hash = LoginHash(i_user, i_password);
    message.Write(quint32(ServerCode::SM_LOGIN));
    message.Write(i_user);
    message.Write(i_password);
    message.Write(kLoginVersion);
    // The view borrows the bytes of hash, which must therefore outlive this call.
    message.Write(std::string_view(hash.constData(), size_t(hash.size())));
    message.Write(kLoginMinorVersion);
    return message;
}
