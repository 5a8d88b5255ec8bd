#pragma once

#include "store/Data.h"
#include "store/DataLoadedEventHandler.h"

#include <QObject>
#include <QString>

class QTcpSocket;

// The transfer queues as far as the rest of the client needs them today: the
// transfer settings with their defaults and floors, the excluded download
// extensions, and the end of the run once the user asked to finish the
// uploads and quit. It queues no download and serves no upload: a file
// connection offered to it matches no transfer and is closed. One instance,
// transferQueueManager, made without a parent; GUI thread only.
class TransferQueueManager : public QObject, public DataHandler, public DataLoadedEventHandler {
    Q_OBJECT

public:
    // Declares the types, writes the defaults, connects to the peer messenger
    // and the shared timers when they exist and registers with the data saver.
    TransferQueueManager();
    ~TransferQueueManager() override;
    TransferQueueManager(const TransferQueueManager&) = delete;
    TransferQueueManager& operator=(const TransferQueueManager&) = delete;

    // Raises stored limits below their floors.
    void DataLoaded() override;
    // First start: the one excluded extension ".ini".
    void NoData() override;

public slots:
    void OnFileConnection(QString i_user, QTcpSocket* ip_socket, uint i_token);
    void OnFileConnectionAccepted(QString i_user, QTcpSocket* ip_socket);
    // Ends the event loop with status 0 when "finish_uploads_and_quit" is set,
    // as no upload is ever active or queued here.
    void EveryHalfMinute();

signals:
    // A newly queued download, once its user, remote folder and file name are connected.
    void DownloadAdded(Item i_download);

private:
    void WriteDefaults();
    void ConnectSignals();
};

extern TransferQueueManager* transferQueueManager;
