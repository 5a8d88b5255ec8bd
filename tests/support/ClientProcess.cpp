/*
 * Prepares the environment and the program path with which a test starts the client as a separate
 * process.
 */
#include "ClientProcess.h"

#include "server/ServerEndpoint.h"

#include <QCoreApplication>

QProcessEnvironment LoopbackClientEnvironment(const QString& i_home, const QString& i_serverHostAndPort)
{
    // Starting from the inherited environment keeps settings such as PATH; the inserts replace
    // only the entries named here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", i_home);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert(ServerEndpoint::kHostVariable, i_serverHostAndPort);
    environment.insert("LK_WEB_URL", "http://127.0.0.1:1/");
    return environment;
}

QString ClientProgram()
{
    // The variable takes precedence; without it, the client is expected one folder above the test
    // executable.
    QString binaryDir = qEnvironmentVariable("LK_TEST_BINARY_DIR");
    if (binaryDir.isEmpty())
        binaryDir = QCoreApplication::applicationDirPath() + "/..";
    return binaryDir + "/LarkspurQt";
}
