#include "PeerMessenger.h"

#include "PeerItems.h"
#include "store/Clock.h"
#include "store/DataSaver.h"
#include "store/RandomSource.h"
#include "store/Settings.h"
#include "store/TimerManager.h"

#include <QDateTime>
#include <QHostAddress>
#include <QStringList>
#include <algorithm>
#include <sys/resource.h>

using namespace PeerItems;

PeerMessenger* peerMessenger = nullptr;
bool g_peerMessengerDeleted = false;

namespace {

constexpr quint32 kLoopbackAddress = 2130706433; // 127.0.0.1
constexpr int kFirstRandomPort = 49152;
constexpr int kRandomPortCount = 16382;
// Draws of other ports when those the client drew itself cannot be bound.
constexpr int kDrawAttempts = 8;
// "yes" while the listening ports are the client's own draw, not the user's choice.
constexpr const char* kDrawnPortsSetting = "listening_ports_drawn";

// The scrambled port that goes with a plain one: the next one, or the one
// below when the plain port is the last port there is.
int ObfuscatedPortFor(int i_port)
{
    return i_port >= 65535 ? 65534 : i_port + 1;
}

// A quarter of the descriptors the process may hold, within bounds.
std::size_t AwaitingHandshakeCap()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return PeerMessenger::kMaxAwaitingHandshake;
    return std::clamp<std::size_t>(std::size_t(limit.rlim_cur / 4), 1, PeerMessenger::kMaxAwaitingHandshake);
}

int SettingNumber(TypeName i_key)
{
    return Settings::Get(i_key).toInt();
}

} // namespace

PeerMessenger::PeerMessenger(std::unique_ptr<PeerServerLink> ip_serverLink)
    : m_awaitingHandshakeCap(AwaitingHandshakeCap()), mp_serverLink(std::move(ip_serverLink)),
      m_shareListReplies([this](const QString& i_user) { return ShareListAccessOf(i_user); },
                         [this](const QString& i_user, const ShareListAccess& i_access, ShareListReplies::Reply i_reply) {
                             FetchSharedFileList(i_user, i_access, std::move(i_reply));
                         },
                         [this](QTcpSocket* ip_asking, const QString& i_user, MemStream& i_body) {
                             return SendReply(PeerRoute::ReplyOn(ip_asking), i_user, i_body) != nullptr;
                         })
{
    qRegisterMetaType<PeerRoute>();
    g_peerMessengerDeleted = false;
    peerMessenger = this;
    DeclareTypes();
    RegisterHandlers();
    mp_serverLink->Attach(this);
    if (TimerManager* timers = TimerManager::Obj())
        connect(timers->everyHalfMinute, &QTimer::timeout, this, &PeerMessenger::EveryHalfMinute);
    if (dataSaver)
        dataSaver->AddDataLoadedEventHandler(this);
    m_folderRequestCounter = 0;
    m_decoding.setMaxThreadCount(1);
}

PeerMessenger::~PeerMessenger()
{
    g_peerMessengerDeleted = true;
    m_socketBufferInfo.clear();
    ReleaseHeldObjects();
    m_obfuscatedListener.Close();
    m_listener.Close();
    RemoveDataHandlers();
    if (peerMessenger == this)
        peerMessenger = nullptr;
}

void PeerMessenger::DataLoaded()
{
    m_listeningProblem.clear();
    if (SettingNumber("listening_port") == 0)
        StoreDrawnPorts();
    if (SettingNumber("obfuscated_listening_port") == 0)
        Settings::Set("obfuscated_listening_port",
                      QString::number(ObfuscatedPortFor(SettingNumber("listening_port"))));
    const Item newPort = d.GetType("global")->HasItem(Value("new_listening_port"));
    const Item newValue = newPort["global_value"];
    if (newValue.IsNotNull()) {
        const QString port = newValue.AsString();
        Settings::Set("listening_port", port);
        Settings::Set("obfuscated_listening_port", QString::number(ObfuscatedPortFor(port.toInt())));
        Settings::Set(kDrawnPortsSetting, "no");
        newPort.Remove();
    }
    bool listening = ListenOnStoredPorts();
    // Ports the client drew itself give way to others; a port the user
    // chose stays, and the user is told.
    for (int draw = 1; !listening && draw < kDrawAttempts && Settings::IsYes(kDrawnPortsSetting); ++draw) {
        LogPeer(1, "Drawing other listening ports");
        StoreDrawnPorts();
        listening = ListenOnStoredPorts();
    }
    if (!listening)
        ReportUnboundPorts();
}

// A plain port from 49152 to 65533 and the scrambled one after it, marked as
// the client's own choice.
void PeerMessenger::StoreDrawnPorts()
{
    const int port = kFirstRandomPort + int(GetRandomSource().Generate() % kRandomPortCount);
    Settings::Set("listening_port", QString::number(port));
    Settings::Set("obfuscated_listening_port", QString::number(ObfuscatedPortFor(port)));
    Settings::Set(kDrawnPortsSetting, "yes");
}

bool PeerMessenger::ListenOnStoredPorts()
{
    const bool plain = Listen(m_listener, SettingNumber("listening_port"), &PeerMessenger::OnNewConnection);
    const bool obfuscated = Listen(m_obfuscatedListener, SettingNumber("obfuscated_listening_port"),
                                   &PeerMessenger::OnNewObfuscatedConnection);
    return plain && obfuscated;
}

bool PeerMessenger::Listen(PeerListener& io_listener, int i_port, void (PeerMessenger::*i_slot)(QTcpSocket*))
{
    const bool listening = i_port > 0 && i_port <= 65535 && io_listener.Listen(quint16(i_port));
    if (!listening)
        LogPeer(1, QString("Could not listen on port %1: %2").arg(i_port).arg(io_listener.ErrorString()));
    connect(&io_listener, &PeerListener::NewConnection, this, i_slot, Qt::UniqueConnection);
    connect(&io_listener, &PeerListener::DescriptorsExhausted, this, &PeerMessenger::OnDescriptorsExhausted,
            Qt::UniqueConnection);
    return listening;
}

// A port that could not be bound is announced as none; the user is told
// which and why.
void PeerMessenger::ReportUnboundPorts()
{
    QStringList problems;
    for (const auto& [listener, key] : {std::pair<PeerListener*, TypeName>{&m_listener, "listening_port"},
                                        {&m_obfuscatedListener, "obfuscated_listening_port"}})
        if (!listener->IsListening())
            problems << QString("Cannot listen for other users on port %1 (%2).")
                            .arg(Settings::Get(key), listener->ErrorString());
    m_listeningProblem = problems.join(' ') + " Choose another port with Change Listening Port.";
    emit ListeningPortUnavailable(m_listeningProblem);
}

quint16 PeerMessenger::ListeningPort() const
{
    return m_listener.IsListening() ? m_listener.Port() : 0;
}

quint16 PeerMessenger::ObfuscatedListeningPort() const
{
    return m_obfuscatedListener.IsListening() ? m_obfuscatedListener.Port() : 0;
}

void PeerMessenger::OnConnectedToServer()
{
    // A port that could not be bound is announced as none.
    const int port = ListeningPort();
    const int obfuscatedPort = ObfuscatedListeningPort();
    mp_serverLink->SetWaitPort(port, obfuscatedPort);
    // A new login may bring the addresses the last one did not.
    m_addressWaitsOver.clear();
    const Item user = User(Settings::Get("username"));
    user.Connect(Attribute("user_address", Value(kLoopbackAddress)));
    user.Connect(Attribute("user_port", Value(port)));
    user.Connect(Attribute("user_obfuscated_port", Value(obfuscatedPort)));
}

void PeerMessenger::OnUserAddressReceived(QString i_user, quint32 i_address, int i_port, int i_obfuscatedPort)
{
    SetUserAddress(i_user, i_address, i_port, i_obfuscatedPort);
}

void PeerMessenger::SetUserAddress(const QString& i_user, unsigned int i_address, int i_port, int i_obfuscatedPort)
{
    if (i_user == Settings::Get("username"))
        return;
    const Item user = User(i_user);
    user.Connect(Attribute("user_address", Value(i_address)));
    user.Connect(Attribute("user_port", Value(i_port)));
    user.Connect(Attribute("user_obfuscated_port", Value(i_obfuscatedPort)));
    EndAddressWaitLater(i_user);
}

void PeerMessenger::SetUserAddress(const QString& i_user, unsigned int i_address, int i_port)
{
    if (i_user == Settings::Get("username"))
        return;
    const Item user = User(i_user);
    user.Connect(Attribute("user_address", Value(i_address)));
    user.Connect(Attribute("user_port", Value(i_port)));
    EndAddressWaitLater(i_user);
}

// The waiting requests run once the caller that stored the address (the
// server's message handler) has returned.
void PeerMessenger::EndAddressWaitLater(const QString& i_user)
{
    if (m_addressWaits.count(i_user))
        QMetaObject::invokeMethod(this, [this, i_user] { EndAddressWait(i_user); }, Qt::QueuedConnection);
}

int PeerMessenger::GetUserPort(const Item& i_user, bool& o_obfuscated)
{
    const int obfuscatedPort = i_user["user_obfuscated_port"].AsInt();
    o_obfuscated = obfuscatedPort != 0;
    return o_obfuscated ? obfuscatedPort : i_user["user_port"].AsInt();
}

void PeerMessenger::OnPeerSocketItemAdded(Item i_socket)
{
    QDateTime* clock = new QDateTime(NowClock());
    i_socket.Connect(Attribute("last_activity_time", Value(clock)));
}

void PeerMessenger::OnPeerSocketItemRemoved(Item i_socket)
{
    const Item clock = i_socket["last_activity_time"];
    if (clock.IsNull())
        return;
    QDateTime* time = clock.AsPtr<QDateTime>();
    clock.Remove();
    delete time;
}

// The messages still waiting and the activity clocks of open connections
// belong to this component: they go with it, and so do their items, which
// would name freed objects otherwise.
void PeerMessenger::ReleaseHeldObjects()
{
    Data::Operation operation(&d);
    if (Type* messages = d.HasType("unsent_message")) {
        for (const Item& message : messages->GetItems())
            DropUnsentMessage(message);
    }
    if (Type* clocks = d.HasType("last_activity_time")) {
        for (const Item& clock : clocks->GetItems()) {
            delete clock.AsPtr<QDateTime>();
            clock.Remove();
        }
    }
}
