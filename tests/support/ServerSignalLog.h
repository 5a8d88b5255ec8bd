#pragma once

#include <QObject>
#include <QStringList>

class Server;

// Records every signal of a Server as a line such as "AdminMessage(hi)" or
// "PrivateChat(bob,hello,7,1)", in emission order, so that tests compare
// whole sequences.
class ServerSignalLog : public QObject {
    Q_OBJECT

public:
    explicit ServerSignalLog(Server& io_server);

    QStringList m_lines;
};
