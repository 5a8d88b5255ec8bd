/*
 * Sets the tree component up and takes it down again. The constructor declares the item types,
 * then connects the handlers for server, messenger and timer events, and last watches the upload
 * speed. From then on the component is driven by these events and by the signals of its own
 * sockets. The destructor undoes this: it stops the data handlers, removes the items that name
 * sockets, and only then deletes the sockets.
 */
#include "DNetManager.h"

#include "DNetItems.h"
#include "PeerMessenger.h"
#include "server/Server.h"
#include "store/SchemaTable.h"
#include "store/Settings.h"
#include "store/TimerManager.h"

#include <QTcpSocket>
#include <vector>

DNetManager* dnetManager = nullptr;

namespace {

// None is saved: every run starts outside the tree.
const TypeRow kDeclarations[] = {
    {"attempted_dnet_connection", Tertiary, true},
    {"dnet_global", Primary, false},
    {"dnet_value", Tertiary, false},
    {"dnet_child", Primary, false},
    {"dnet_child_depth", Tertiary, false},
    {"dnet_parent_candidate", Primary, false},
    {"dnet_candidate_level", Tertiary, false},
    {"dnet_candidate_leader", Tertiary, false},
};

// A user is tied to at most one child link, which is why an older link is removed before a new one
// is connected. The candidate relation would allow several links to one user;
// OnDNetConnectionAccepted holds it to one.
const RelationRow kRelations[] = {
    {"user", "attempted_dnet_connection", Many, One},
    {"dnet_global", "dnet_value", Many, One},
    {"dnet_child", "user", One, One},
    {"dnet_child", "dnet_child_depth", Many, One},
    {"dnet_parent_candidate", "user", Many, One},
    {"dnet_parent_candidate", "dnet_candidate_level", Many, One},
    {"dnet_parent_candidate", "dnet_candidate_leader", Many, One},
};

} // namespace

DNetManager::DNetManager(Server& io_server, PeerMessenger* ip_messenger)
    : m_server(io_server), mp_messenger(ip_messenger)
{
    dnetManager = this;
    // The types have to exist before any handler is connected, because the handlers look items up
    // by type name.
    DeclareTypes();
    ConnectSignals(io_server);
    Settings::Watch(this, "upload_speed", &DNetManager::OnReceivedOwnUploadSpeed);
}

DNetManager::~DNetManager()
{
    RemoveDataHandlers();
    ReleaseLinks();
    // The pointer is cleared only while it still names this instance, so a later one stays
    // reachable.
    if (dnetManager == this)
        dnetManager = nullptr;
}

// The tree links belong to this component and go with it, the server not
// told, as they would with the process; their items would name freed
// sockets otherwise.
void DNetManager::ReleaseLinks()
{
    using namespace DNetItems;
    // Sockets are collected first and deleted after their items are gone, so no item names a freed
    // socket even for a moment.
    std::vector<QTcpSocket*> links;
    Data::Operation operation(&d);
    for (const char* type : {"dnet_child", "dnet_parent_candidate"}) {
        if (!d.HasType(type))
            continue;
        for (const Item& link : g(type)) {
            links.push_back(SocketOf(link));
            link.Remove();
        }
    }
    // The parent has no candidate item any more, since adoption removes it. Its socket is found
    // only through this variable and so enters the list once.
    if (d.HasType("dnet_global") && HasVariable(kParentSocket)) {
        links.push_back(SocketOf(VariableValue(kParentSocket)));
        ClearVariable(kParentSocket);
    }
    for (QTcpSocket* link : links) {
        // Deleting an open socket can still emit signals, and these must not reach an object that
        // is being destroyed.
        link->disconnect();
        delete link;
    }
}

void DNetManager::DeclareTypes()
{
    SchemaTable::Declare(kDeclarations);
    SchemaTable::Relate(kRelations);
}

void DNetManager::ConnectSignals(Server& io_server)
{
    connect(&io_server, &Server::DNetParentMinSpeed, this, &DNetManager::OnDNetParentMinSpeed);
    connect(&io_server, &Server::DNetParentSpeedConnectionRatio, this,
            &DNetManager::OnDNetParentSpeedConnectionRatio);
    connect(&io_server, &Server::DNetPossibleParents, this, &DNetManager::OnDNetPossibleParents);
    connect(&io_server, &Server::DNetMessage, this, &DNetManager::OnDNetMessage);
    connect(&io_server, &Server::DNetDeliveryReport, this, &DNetManager::OnDNetDeliveryReport);
    connect(&io_server, &Server::DNetReset, this, &DNetManager::OnDNetReset);
    connect(&io_server, &Server::Connected, this, &DNetManager::OnConnected);
    // Without a messenger these two sources of links are absent, but messages relayed by the
    // server are still handled.
    if (mp_messenger) {
        connect(mp_messenger, &PeerMessenger::DNetConnectionAccepted, this, &DNetManager::OnDNetConnectionAccepted);
        connect(mp_messenger, &PeerMessenger::DNetConnectionRequested, this,
                &DNetManager::OnDNetConnectionRequested);
    }
    // This tick drives the check for a silent parent.
    if (TimerManager* timers = TimerManager::Obj())
        connect(timers->everyHalfMinute, &QTimer::timeout, this, &DNetManager::EveryHalfMinute);
}
