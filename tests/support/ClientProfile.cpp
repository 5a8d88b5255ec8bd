/*
 * Carries a profile from a test into a child process and has the real main window store it. The
 * parent flattens the profile into command-line strings and starts its own executable with them
 * after a flag. The child recognises the flag, rebuilds the profile and applies it to the live
 * settings, users and shares. Success travels back only as the exit status.
 */
#include "ClientProfile.h"

#include "ClientProcess.h"
#include "FakePrompts.h"
#include "app/MainWindow.h"
#include "server/ServerItems.h"
#include "shares/SharedFoldersManager.h"
#include "store/Settings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>

namespace {

const char kWriterFlag[] = "--write-profile";
// A main window's start and shutdown under a sanitizer on a busy machine.
constexpr int kWriterTimeoutMs = 120000;

} // namespace

// The order is a contract with FromArguments, which reads by position. Lists are joined by
// newlines, so folder names with spaces or commas survive, but one containing a newline would be
// split.
QStringList ClientProfile::ToArguments() const
{
    return {m_user, QString::number(m_uploadLimit), QString::number(m_port), QString::number(m_obfuscatedPort),
            m_sharedFolders.join('\n'), m_acceptUploadsFrom.join('\n')};
}

ClientProfile ClientProfile::FromArguments(const QStringList& i_arguments)
{
    ClientProfile profile;
    profile.m_user = i_arguments.value(0);
    profile.m_uploadLimit = i_arguments.value(1).toInt();
    profile.m_port = quint16(i_arguments.value(2).toUInt());
    profile.m_obfuscatedPort = quint16(i_arguments.value(3).toUInt());
    // Skipping empty parts turns the empty string of an empty list back into no entries instead of
    // one empty entry.
    profile.m_sharedFolders = i_arguments.value(4).split('\n', Qt::SkipEmptyParts);
    profile.m_acceptUploadsFrom = i_arguments.value(5).split('\n', Qt::SkipEmptyParts);
    return profile;
}

bool WriteClientProfile(const QString& i_home, const ClientProfile& i_profile)
{
    QProcess writer;
    writer.setProcessEnvironment(LoopbackClientEnvironment(i_home));
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QCoreApplication::applicationFilePath(), QStringList{kWriterFlag} + i_profile.ToArguments());
    // Also false when the program could not be started. After a timeout the child is killed and
    // waited for, so that it is gone before the QProcess object is destroyed.
    if (!writer.waitForFinished(kWriterTimeoutMs)) {
        writer.kill();
        writer.waitForFinished();
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
}

bool IsProfileWriterRun(int i_argc, char** i_argv)
{
    return i_argc > 1 && QByteArray(i_argv[1]) == kWriterFlag;
}

// The first start's questions are declined; the window's shutdown saves.
int RunProfileWriter(int i_argc, char** i_argv)
{
    QStringList arguments;
    // Skips the program name and the flag.
    for (int index = 2; index < i_argc; ++index)
        arguments << QString::fromLocal8Bit(i_argv[index]);
    const ClientProfile profile = ClientProfile::FromArguments(arguments);
    FakePrompts prompts;
    prompts.m_answers = {QMessageBox::No};
    MainWindow window;
    window.Init();
    Settings::Set("username", profile.m_user);
    Settings::Set("password", "secret");
    Settings::Set("use_upnp", "no");
    Settings::Set("use_natpmp", "no");
    Settings::Set("listening_port", QString::number(profile.m_port));
    Settings::Set("obfuscated_listening_port", QString::number(profile.m_obfuscatedPort));
    Settings::Set("upload_speed_limit", QString::number(profile.m_uploadLimit));
    Settings::Set("upload_speed_limit_enabled", profile.m_uploadLimit > 0 ? "yes" : "no");
    for (const QString& user : profile.m_acceptUploadsFrom)
        d.GetType("user")->GetItem(Value(user)) += d.GetType("in_user_list")->NewItem();
    if (!profile.m_acceptUploadsFrom.isEmpty())
        Settings::Set("accept_userlist_uploads", "yes");
    for (const QString& folder : profile.m_sharedFolders) {
        const Item share = sharedFoldersManager->AddSharedFolder(folder);
        // The first folder that cannot be shared ends the run with status 1, which
        // WriteClientProfile reports as false.
        if (share.IsNull())
            return 1;
        ServerItems::SetFlag(share, "shared_public", true);
    }
    return 0;
}

// Taken below the kernel's range of ports for outgoing connections (32768 and
// up), so that no connection of a test running beside this one is given it
// as its own end between this probe and the client's listen.
quint16 FreeLoopbackPort()
{
    constexpr int kLowest = 20000;
    constexpr int kAbove = 32768;
    for (int attempt = 0; attempt < 200; ++attempt) {
        // The upper bound is exclusive, so the highest candidate is 32767.
        const auto port = quint16(QRandomGenerator::global()->bounded(kLowest, kAbove));
        // The probe is destroyed on return, which closes the port again for the client to use.
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, port))
            return port;
    }
    return 0;
}
