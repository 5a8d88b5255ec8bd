#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A scripted Internet gateway on 127.0.0.1: serves its device description over
// HTTP and answers the WANIPConnection control actions AddPortMapping,
// DeletePortMapping and GetSpecificPortMappingEntry over SOAP, keeping a table
// of mappings. A port that is already mapped conflicts (718). Every request is
// recorded. Lives on the thread that serves its event loop.
class FakeGateway : public QObject {
    Q_OBJECT

public:
    struct Request {
        QString m_method;
        QString m_path;
        QString m_action; // the SOAP action name, empty for a plain GET
        QString m_serviceType;
        QMap<QString, QString> m_arguments;
    };

    struct Mapping {
        QString m_client;
        QString m_internalPort;
        QString m_description;
    };

    explicit FakeGateway(QObject* ip_parent = nullptr);

    bool Listen();
    QString DescriptionUrl() const;
    QString ControlPath() const;

    // Mappings by "port/protocol".
    QMap<QString, Mapping> m_mappings;
    // Answers to the next AddPortMapping requests: an error code, or 0 to let the table decide.
    QList<int> m_addErrors;
    QList<Request> m_requests;

private slots:
    void OnNewConnection();
    void OnReadyRead();

private:
    void Answer(QTcpSocket* ip_socket, const QByteArray& i_head, const QByteArray& i_body);
    QByteArray Control(const Request& i_request, int& o_status);
    int AddPortMapping(const Request& i_request);
    int DeletePortMapping(const Request& i_request);
    QByteArray SpecificEntry(const Request& i_request, int& o_error);

    QTcpServer m_server;
};
