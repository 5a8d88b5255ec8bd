#pragma once

#include <QProcessEnvironment>
#include <QString>

// The environment of a client process that a test starts: its own home
// folder, no display, and the central server and the web site at stand-ins
// on 127.0.0.1 (by default ports where nothing listens), so that nothing the
// process does leaves this machine.
QProcessEnvironment LoopbackClientEnvironment(const QString& i_home,
                                              const QString& i_serverHostAndPort = "127.0.0.1:1");

// The client program of the build under test.
QString ClientProgram();
