#pragma once

#include "server/RouterBackend.h"

#include <QObject>
#include <QStringList>

#include <memory>

// The port-mapping worker. It lives on the port-forwarding thread and runs its
// slots one at a time, each reporting what it did as log lines.
class ThreadedServices : public QObject {
    Q_OBJECT

public:
    explicit ThreadedServices(std::unique_ptr<RouterBackend> ip_backend);
    ~ThreadedServices() override;

public slots:
    void Init();
    void AddUPnPPortMapping(QString i_address, int i_port);
    void RemoveUPnPPortMapping(int i_port);
    void AddNatPMPPortMapping(int i_port);

signals:
    void LinesReady(QStringList i_lines);

private:
    void LoadGateway(const QList<RouterDevice>& i_devices, QStringList& io_lines);
    int RequestMapping(const QString& i_address, int i_port);
    void ResolveConflict(const QString& i_address, int i_port, QStringList& io_lines);
    void RetryAfterRemoval(const QString& i_address, int i_port, QStringList& io_lines);
    int RunNatPmpExchange(int i_port);

    std::unique_ptr<RouterBackend> mp_backend;
    // Discovery runs once per run, also when it failed.
    bool m_upnpInitialized = false;
};
