#pragma once

#include "FakeServer.h"
#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "shares/SharedFoldersManager.h"
#include "store/DataSaver.h"
#include "transfers/TransferQueueManager.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// The server connection, logged in to a fake server, the peer messenger
// listening on free ports and the shares, made as the main window makes
// them, over a temporary tree; with a snapshot folder, the store starts from
// what was saved there, as after a restart. The messenger's requests to the
// server are recorded only, or sent through the server connection.
struct ServingBed {
    enum class Link { Recorded, Server };

    explicit ServingBed(const QString& i_snapshots = QString(), Link i_link = Link::Recorded);
    ~ServingBed();
    ServingBed(const ServingBed&) = delete;
    ServingBed& operator=(const ServingBed&) = delete;

    // A path under the tree.
    QString T(const QString& i_relative) const { return tree.path() + "/" + i_relative; }

    FakeServer fake;
    std::unique_ptr<DataSaver> saver;
    std::unique_ptr<Server> server;
    std::unique_ptr<PeerMessenger> messenger;
    std::unique_ptr<SharedFoldersManager> shares;
    // Made by a test that follows the upload road; goes before the shares.
    std::unique_ptr<TransferQueueManager> transfers;
    QTemporaryDir tree;
};
