/*
 * Brings up a logged-in client with its peer messenger and shares, and takes it down again. The
 * constructor's steps build on each other: server, store, login, messenger, then shares. A step
 * that fails or times out ends the test program through qFatal.
 */
#include "ServingBed.h"

#include "PeerTestBed.h"
#include "RawFiles.h"
#include "RecordingPeerServerLink.h"
#include "SettingsStore.h"
#include "server/ServerEndpoint.h"
#include "store/Settings.h"

#include <QTest>

ServingBed::ServingBed(const QString& i_snapshots, Link i_link)
{
    fake.AcceptLogins();
    if (!fake.Listen())
        qFatal("no server");
    qputenv(ServerEndpoint::kHostVariable, fake.HostAndPort().toUtf8());
    saver = StartSettingsStore();
    Settings::Set("username", "me");
    Settings::Set("password", "secret");
    Settings::Set("show_diagnostics", "yes");
    server = std::make_unique<Server>();
    server->Connect();
    if (!QTest::qWaitFor([this] { return server->IsConnected(); }, 5000))
        qFatal("no login");
    // The recording link only writes the requests down; the other choice is the program's own
    // link.
    std::unique_ptr<PeerServerLink> link;
    if (i_link == Link::Server)
        link = std::make_unique<ServerPeerLink>();
    else
        link = std::make_unique<RecordingPeerServerLink>();
    messenger = std::make_unique<PeerMessenger>(std::move(link));
    ListenOnFreePorts(*messenger);
    shares = std::make_unique<SharedFoldersManager>(nullptr);
    // The snapshot is loaded before Init so that the shares start from its contents.
    if (!i_snapshots.isEmpty())
        dataSaver->Load(i_snapshots);
    shares->Init();
    if (!QTest::qWaitFor([this] { return !shares->IsMergePending(); }, 60000))
        qFatal("no merge");
}

ServingBed::~ServingBed()
{
    // The constructor leaves transfers unset, and resetting an empty pointer does nothing.
    transfers.reset();
    shares.reset();
    // The messenger frees what its connection items hold when they are
    // removed, and the messages still queued when it goes.
    d.GetType("peer_socket")->GetItems().Remove();
    messenger.reset();
    server.reset();
    PeerTestBed::Pump(0);
    saver.reset();
    d.Reset();
    qunsetenv(ServerEndpoint::kHostVariable);
    // Names that are not UTF-8 are beyond QDir's removal.
    RawFiles::RemoveUnder(tree.path());
}
