/*
 * Gives tests a peer messenger on a freshly reset global store and turns its signals into lines of
 * text that can be compared. The constructor resets the store, declares the types, makes the
 * messenger and connects the recording; a test then acts on it and calls Pump so that queued work
 * runs. Sockets leaving the messenger are either owned by the bed or only watched, depending on
 * the signal. Beside it, the log recorder takes the place of the global log sink while it lives,
 * and BytesSource serves bytes from memory up to a movable limit.
 */
#include "PeerTestBed.h"

#include "store/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <cstring>

// The sink found here is put back by the destructor, so nested recorders must end in the reverse
// order of their making.
PeerLogRecorder::PeerLogRecorder() : mp_previous(InstallLogSink(this))
{
}

PeerLogRecorder::~PeerLogRecorder()
{
    InstallLogSink(mp_previous);
}

bool PeerLogRecorder::AppendLine(const QString&, const QString& i_line)
{
    // "[12:00]   hello" becomes "hello": the text starts after the first "] " and loses its
    // indentation.
    const int end = i_line.indexOf("] ");
    m_texts << i_line.mid(end + 2).trimmed();
    return false;
}

qint64 BytesSource::Read(char* op_bytes, qint64 i_max)
{
    // A limit below the position makes Available negative: at position 5, Limit(3) gives -2, which
    // reads as nothing to offer.
    const qint64 count = qMin(i_max, Available());
    if (count <= 0)
        return 0;
    std::memcpy(op_bytes, m_bytes.constData() + m_position, size_t(count));
    m_position += count;
    return count;
}

PeerTestBed::PeerTestBed(const QString& i_ownUser)
{
    d.Reset();
    Settings::DeclareTypes();
    if (!d.HasType("user"))
        d.NewType("user", Primary, false, true);
    Settings::Set("username", i_ownUser);
    Settings::Set("show_diagnostics", "yes");
    auto link = std::make_unique<RecordingPeerServerLink>();
    // Taken before the move, which leaves the local pointer empty; the messenger owns the link
    // from then on.
    mp_link = link.get();
    mp_messenger = std::make_unique<PeerMessenger>(std::move(link));
    RecordSignals();
}

PeerTestBed::~PeerTestBed()
{
    // The messenger goes first, so that it sends no more signals into the lists cleared next.
    // Links it has already deleted are null in their QPointer, and deleting null does nothing. The
    // last pump runs deferred deletes while the store is still filled; only then is it reset.
    mp_messenger.reset();
    m_handedOver.clear();
    for (const QPointer<QTcpSocket>& link : m_dnetLinks)
        delete link.data();
    Pump(0);
    d.Reset();
}

void PeerTestBed::Listen()
{
    ListenOnFreePorts(*mp_messenger);
}

void ListenOnFreePorts(PeerMessenger& io_messenger)
{
    // Two free ports next to each other, found by binding and letting go.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer probe;
        QTcpServer next;
        // The first server holds its port while the second tries the next one up, so 50000 is used
        // only if 50001 is free too. 65535 is turned down because one more would wrap to 0 in a
        // quint16, and 0 asks for any port.
        if (!probe.listen(QHostAddress::AnyIPv4, 0) || probe.serverPort() >= 65535 ||
            !next.listen(QHostAddress::AnyIPv4, quint16(probe.serverPort() + 1)))
            continue;
        const quint16 port = probe.serverPort();
        // The messenger can bind the ports only once both are let go. Another process may take one
        // in between, so the outcome is checked below and a new pair is tried, up to fifty times.
        probe.close();
        next.close();
        Settings::Set("listening_port", QString::number(port));
        Settings::Set("obfuscated_listening_port", QString::number(port + 1));
        io_messenger.DataLoaded();
        if (io_messenger.ListeningPort() && io_messenger.ObfuscatedListeningPort())
            return;
    }
    // Ends the test process, so a caller that gets control back has both ports listening.
    qFatal("no two free ports");
}

Item PeerTestBed::AddPeerSocket(QTcpSocket* ip_socket, const QString& i_user, bool i_obfuscated)
{
    // The item holds just the socket pointer; its role comes from the type and its user from the
    // link made next.
    const Item item = d.GetType("peer_socket")->NewItem(Value(ip_socket));
    item.Connect(d.GetType("user")->GetItem(Value(i_user)));
    // The mark is a link to the type's null item, so an item without that link counts as plain.
    if (i_obfuscated)
        item.Connect(d.GetType("is_obfuscated")->GetGlobalNullItem());
    return item;
}

Item PeerTestBed::AddUninitializedSocket(QTcpSocket* ip_socket, bool i_obfuscated)
{
    const Item item = d.GetType("uninitialized_socket")->NewItem(Value(ip_socket));
    if (i_obfuscated)
        item.Connect(d.GetType("is_obfuscated")->GetGlobalNullItem());
    return item;
}

void PeerTestBed::Pump(int i_ms)
{
    QElapsedTimer timer;
    timer.start();
    // The body runs once even for 0 ms, which the destructor relies on.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents leaves deleteLater requests waiting when no event loop is running, so they
        // are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (timer.elapsed() < i_ms)
            QThread::usleep(500);
    } while (timer.elapsed() < i_ms);
}

namespace {

// Folders with their file counts, as in "{Music:2,Video:1}"; an empty map gives "{}".
QString Names(const FileInfoMap& i_map)
{
    QStringList parts;
    for (const auto& folder : i_map)
        parts << QString::fromStdString(folder.first) + ":" + QString::number(folder.second.size());
    return "{" + parts.join(",") + "}";
}

// File names in list order, as in "[a.mp3,b.mp3]"; an empty list gives "[]".
QString Names(const std::list<FileInfo>& i_files)
{
    QStringList parts;
    for (const FileInfo& file : i_files)
        parts << QString::fromStdString(file.m_name);
    return "[" + parts.join(",") + "]";
}

} // namespace

// Writes a line for each signal connected here: its name, then its arguments separated by spaces,
// with a bool as 1 or 0. The connections have no context object, so they last as long as the
// messenger does, and their lambdas use this bed; the messenger must therefore not outlive it.
void PeerTestBed::RecordSignals()
{
    PeerMessenger* m = mp_messenger.get();
    QObject::connect(m, &PeerMessenger::ConnectionToUserFailed, [this](QString u, QString t) {
        m_signals << QString("ConnectionToUserFailed %1 %2").arg(u, t);
    });
    // Wraps the socket in a unique_ptr, which makes the bed its owner.
    auto take = [this](QTcpSocket* ip_socket) { m_handedOver.emplace_back(ip_socket); };
    QObject::connect(m, &PeerMessenger::FileConnectionRequested, [this, take](QString u, QTcpSocket* s, uint t) {
        m_signals << QString("FileConnectionRequested %1 %2").arg(u).arg(t);
        // Read inside the handler, so it holds just the bytes that were there when the signal
        // came.
        m_bytesAfterToken = s->readAll();
        take(s);
    });
    QObject::connect(m, &PeerMessenger::FileConnectionAccepted, [this, take](QString u, QTcpSocket* s) {
        m_signals << "FileConnectionAccepted " + u;
        take(s);
    });
    // A connect-back link stays wired to the messenger, which disposes of it.
    QObject::connect(m, &PeerMessenger::DNetConnectionRequested, [this](QString u, QTcpSocket* s) {
        m_signals << "DNetConnectionRequested " + u;
        // Watched and not owned: the entry turns null by itself when the messenger deletes the
        // link.
        m_dnetLinks.emplace_back(s);
    });
    QObject::connect(m, &PeerMessenger::DNetConnectionAccepted, [this, take](QString u, QTcpSocket* s) {
        m_signals << "DNetConnectionAccepted " + u;
        take(s);
    });
    QObject::connect(m, &PeerMessenger::UserShare,
                     [this](QString u, FileInfoMap& share, FileInfoMap& privateShare, AttributeTranslationTable& a) {
                         // The shares are cut down to names and counts, as in "UserShare bob
                         // {Music:2} {} 0", where the last number is the size of the attribute
                         // table.
                         m_signals << QString("UserShare %1 %2 %3 %4")
                                          .arg(u, Names(share), Names(privateShare))
                                          .arg(a.size());
                     });
    QObject::connect(m, &PeerMessenger::ReceivedSearchResults,
                     [this](QString u, quint32 t, std::list<FileInfo>& r, std::list<FileInfo>& p, bool f, int s, int q) {
                         // One open result and no private one could read "ReceivedSearchResults
                         // bob 7 [x.mp3] [] 1 10 0".
                         m_signals << QString("ReceivedSearchResults %1 %2 %3 %4 %5 %6 %7")
                                          .arg(u)
                                          .arg(t)
                                          .arg(Names(r), Names(p))
                                          .arg(f)
                                          .arg(s)
                                          .arg(q);
                     });
    // A slot may take fewer arguments than its signal sends; the route is left out of the line.
    QObject::connect(m, &PeerMessenger::UserInfoRequested, [this](QString u) { m_signals << "UserInfoRequested " + u; });
    QObject::connect(m, &PeerMessenger::UserInfoReceived,
                     [this](QString u, QString desc, bool has, QByteArray pic, int sl, int q, bool f) {
                         // The picture is written as hex digits, two for each byte, so binary data
                         // can't upset the line.
                         m_signals << QString("UserInfoReceived %1 %2 %3 %4 %5 %6 %7")
                                          .arg(u, desc)
                                          .arg(has)
                                          .arg(QString::fromLatin1(pic.toHex()))
                                          .arg(sl)
                                          .arg(q)
                                          .arg(f);
                     });
    QObject::connect(m, &PeerMessenger::SharedFilesInFolderRequested, [this](QString u, quint32 n, QString f) {
        m_signals << QString("SharedFilesInFolderRequested %1 %2 %3").arg(u).arg(n).arg(f);
    });
    QObject::connect(m, &PeerMessenger::FilesInFolder, [this](QString u, std::string f, FileInfoSet& files) {
        // The files are only counted, so nothing keeps hold of the set passed by reference.
        m_signals << QString("FilesInFolder %1 %2 %3").arg(u, QString::fromStdString(f)).arg(files.size());
    });
    QObject::connect(m, &PeerMessenger::FileTransferRequested, [this](QString u, int dir, uint n, std::string f, qint64 s) {
        // The direction is recorded as its plain number. Names that come as std::string are read
        // as UTF-8.
        m_signals << QString("FileTransferRequested %1 %2 %3 %4 %5").arg(u).arg(dir).arg(n).arg(QString::fromStdString(f)).arg(s);
    });
    QObject::connect(m, &PeerMessenger::FileTransferResponse, [this](QString u, uint n, bool a, bool h, qint64 s, QString r) {
        m_signals << QString("FileTransferResponse %1 %2 %3 %4 %5 %6").arg(u).arg(n).arg(a).arg(h).arg(s).arg(r);
    });
    QObject::connect(m, &PeerMessenger::QueueUploadRequested, [this](QString u, QString f) {
        m_signals << QString("QueueUploadRequested %1 %2").arg(u, f);
    });
    QObject::connect(m, &PeerMessenger::DownloadPlaceInLine, [this](QString u, std::string f, int p) {
        m_signals << QString("DownloadPlaceInLine %1 %2 %3").arg(u, QString::fromStdString(f)).arg(p);
    });
    QObject::connect(m, &PeerMessenger::UploadFailed, [this](QString u, std::string f) {
        m_signals << QString("UploadFailed %1 %2").arg(u, QString::fromStdString(f));
    });
    QObject::connect(m, &PeerMessenger::UploadDenied, [this](QString u, std::string f, QString r) {
        m_signals << QString("UploadDenied %1 %2 %3").arg(u, QString::fromStdString(f), r);
    });
    QObject::connect(m, &PeerMessenger::UploadPlaceInLineRequested, [this](QString u, QString f) {
        m_signals << QString("UploadPlaceInLineRequested %1 %2").arg(u, f);
    });
    QObject::connect(m, &PeerMessenger::QueueDownloadRequested, [this](QString u, std::string f, qint64 s) {
        m_signals << QString("QueueDownloadRequested %1 %2 %3").arg(u, QString::fromStdString(f)).arg(s);
    });
}
