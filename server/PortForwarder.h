#pragma once

#include <QObject>
#include <QStringList>
#include <QThread>

#include <memory>

class QTcpSocket;
class RouterBackend;
class ThreadedServices;

// Maps the listening ports on the home router. Each request is queued to the
// worker on the port-forwarding thread and returns at once; the worker runs
// them one at a time in the order queued, and its report lines come back here
// for the diagnostic log. Nothing else learns the outcome.
class PortForwarder : public QObject {
    Q_OBJECT

public:
    PortForwarder();
    // With the given backend in place of the router libraries.
    explicit PortForwarder(std::unique_ptr<RouterBackend> ip_backend);
    ~PortForwarder() override;

public slots:
    void InitUPnP();
    // Maps the port to the local address of the given connection.
    void AddUPnPPortMapping(QTcpSocket* ip_socket, int i_port);
    void AddNatPMPPortMapping(int i_port);
    void RemoveUPnPPortMapping(int i_port);
    void LogLines(QStringList i_lines);

private:
    QThread m_thread;
    ThreadedServices* mp_services;
};

extern PortForwarder* portForwarder;
