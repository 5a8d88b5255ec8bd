#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

// One port on which other clients connect. It accepts by itself rather than
// through the server object, which retries a failed accept at once, without
// end: a failed accept is logged and accepting rests for a short back-off.
// One descriptor is held in reserve: when the process runs out, it is given
// up to take the waiting connections off the port and close them, and the
// owner is told to free descriptors of its own, so that running out costs
// connections and never the port itself.
class PeerListener : public QObject {
    Q_OBJECT

public:
    // How long accepting rests after a failed accept.
    static constexpr int kResumeDelayMs = 1000;

    // i_name says which port in log lines ("plain", "obfuscated").
    explicit PeerListener(const QString& i_name, QObject* ip_parent = nullptr);
    ~PeerListener() override;
    PeerListener(const PeerListener&) = delete;
    PeerListener& operator=(const PeerListener&) = delete;

    bool Listen(quint16 i_port);
    void Close();
    bool IsListening() const { return m_server.isListening(); }
    quint16 Port() const { return m_server.serverPort(); }
    QString ErrorString() const { return m_server.errorString(); }
    // The back-off, single-shot; tests fire it.
    QTimer& ResumeTimer() { return m_resumeTimer; }

signals:
    // A connection accepted; it belongs to the listener until given another parent.
    void NewConnection(QTcpSocket* ip_socket);
    // Accepting failed for want of descriptors.
    void DescriptorsExhausted();

private slots:
    void OnReadable();
    void OnResume();

private:
    void OnAcceptFailed(int i_error);
    int ShedWaitingConnections();

    QString m_name;
    // Binds and listens; its own accepting stays paused.
    QTcpServer m_server;
    std::unique_ptr<QSocketNotifier> mp_notifier;
    QTimer m_resumeTimer;
    int m_spareDescriptor = -1;
};
