#pragma once

#include "FakePeer.h"
#include "PeerTestBed.h"
#include "PeerWire.h"
#include "RecordingPeerServerLink.h"
#include "SharesHarness.h"

#include "peers/PeerCodes.h"
#include "peers/PeerMessenger.h"
#include "store/MemStream.h"
#include "store/Settings.h"
#include "transfers/TransferQueueManager.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTcpServer>
#include <QtTest>
#include <memory>

// The shares, the messenger and the transfer queues on one store, started in
// that order, with one shared folder "share" under the harness's tree.
class UploadBed {
public:
    UploadBed()
    {
        mp_shares = SharesHarness::Started();
        if (!mp_shares)
            qFatal("the shares did not start");
        Settings::Set("username", "me");
        auto link = std::make_unique<RecordingPeerServerLink>();
        mp_link = link.get();
        mp_messenger = std::make_unique<PeerMessenger>(std::move(link));
        mp_manager = std::make_unique<TransferQueueManager>();
        mp_manager->DataLoaded();
        ListenOnFreePorts(*mp_messenger);
    }
    ~UploadBed()
    {
        mp_manager.reset();
        // The fake peers are gone: the messenger disposes of their
        // connections, and the messages that never found one are freed here.
        if (!QTest::qWaitFor([] { return d.GetType("peer_socket")->GetItems().empty(); }, 5000))
            qWarning("peer connections still open after the fake peers left");
        for (const Item& message : d.GetType("unsent_message")->GetItems()) {
            delete message.AsPtr<MemStream>();
            message.Remove();
        }
        mp_messenger.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mp_shares.reset();
    }

    // Makes the files, then shares the folder (public unless told otherwise).
    Item Share(const QMap<QString, qint64>& i_files, bool i_public = true)
    {
        QDir().mkpath(mp_shares->T("share"));
        for (auto file = i_files.begin(); file != i_files.end(); ++file)
            MakeSparse(file.key(), file.value());
        const Item folder = mp_shares->Manager().AddSharedFolder(mp_shares->T("share"));
        if (i_public)
            folder += d.GetType("shared_public")->GetGlobalNullItem();
        else
            folder.Disconnect("shared_public");
        return folder;
    }
    void MakeSparse(const QString& i_relative, qint64 i_size)
    {
        mp_shares->MakeFile("share/" + i_relative, 1);
        QFile file(mp_shares->T("share/" + i_relative));
        if (!file.open(QIODevice::ReadWrite) || !file.resize(i_size))
            qFatal("cannot size %s", qPrintable(i_relative));
        file.seek(0);
        file.write(i_relative.toUtf8().left(int(qMin<qint64>(i_size, 64))));
    }
    // The name of a file of the share as a peer spells it.
    QString Wire(const QString& i_relative) const
    {
        return QString(mp_shares->T("share/" + i_relative)).replace('/', '\\');
    }
    QString Path(const QString& i_relative) const { return mp_shares->T("share/" + i_relative); }

    // A fake peer on a messaging connection as the user.
    std::unique_ptr<FakePeer> Connect(const QString& i_user)
    {
        auto peer = std::make_unique<FakePeer>();
        if (!peer->ConnectTo(mp_messenger->ListeningPort()))
            qFatal("no connection");
        peer->SendFrame(PeerWire::Init(i_user, "P"));
        return peer;
    }
    // Sends a message and returns once the manager has handled its signal.
    // The manager's slot is connected first, so it has run when this one runs.
    template <class Signal>
    void Send(FakePeer& io_peer, const QByteArray& i_body, Signal i_signal)
    {
        bool handled = false;
        const QMetaObject::Connection connection =
            QObject::connect(mp_messenger.get(), i_signal, mp_messenger.get(), [&handled] { handled = true; });
        io_peer.SendFrame(i_body);
        const bool done = QTest::qWaitFor([&] { return handled; }, 5000);
        QObject::disconnect(connection);
        if (!done)
            qFatal("the message was not handled");
    }
    void Ask(FakePeer& io_peer, const QString& i_file)
    {
        Send(io_peer, PeerWire().U32(PM_QUEUE_UPLOAD).Str(i_file), &PeerMessenger::QueueUploadRequested);
    }
    void Answer(FakePeer& io_peer, quint32 i_request, bool i_accepted, const QString& i_reason = QString())
    {
        PeerWire body;
        body.U32(PM_TRANSFER_RESPONSE).U32(i_request).U8(i_accepted ? 1 : 0);
        if (!i_accepted)
            body.Str(i_reason);
        Send(io_peer, body, &PeerMessenger::FileTransferResponse);
    }

    static Item EntryOf(const QString& i_user, const QString& i_wireName)
    {
        const Item name = d.GetType("filename_as_requested")->HasItem(Value(i_wireName));
        return name.IsNull() ? Item() : d.GetItem(d.GetType("user")->GetItem(Value(i_user)), name, "upload_entry");
    }

    TransferQueueManager& Manager() { return *mp_manager; }
    PeerMessenger& Messenger() { return *mp_messenger; }
    SharesHarness& Shares() { return *mp_shares; }
    // The token of the latest connect-back asked of the server for the user.
    quint32 ConnectBackToken(const QString& i_user, const QString& i_kind) const
    {
        for (int index = mp_link->m_lines.size() - 1; index >= 0; --index) {
            const QStringList fields = mp_link->m_lines[index].split(' ');
            if (fields.size() == 4 && fields[0] == "18" && fields[2] == i_user && fields[3] == i_kind)
                return fields[1].toUInt();
        }
        return 0;
    }

private:

    std::unique_ptr<SharesHarness> mp_shares;
    RecordingPeerServerLink* mp_link = nullptr;
    std::unique_ptr<PeerMessenger> mp_messenger;
    std::unique_ptr<TransferQueueManager> mp_manager;
};
