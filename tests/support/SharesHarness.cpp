/*
 * Drives the shares component through start, restart and inspection on the global store. Start
 * builds the saver and schema, then the manager, then loads the snapshot, and Init comes last
 * because it works on what was loaded. Restart saves first and runs the same steps again. Waiting
 * is done by running the event loop, since the worker's answers arrive as queued calls.
 */
#include "SharesHarness.h"

#include "store/NameText.h"

#include "RawFiles.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

SharesHarness::SharesHarness() = default;

SharesHarness::~SharesHarness()
{
    // The manager goes first, while the saver and the items it uses still exist; the store is
    // emptied last.
    mp_manager.reset();
    mp_saver.reset();
    d.Reset();
    RawFiles::RemoveUnder(m_tree.path());
}

std::unique_ptr<SharesHarness> SharesHarness::Started()
{
    auto shares = std::make_unique<SharesHarness>();
    shares->Start();
    // A merge that does not end within the minute gives the caller null instead of a half-started
    // harness.
    if (!shares->WaitForMerge())
        shares.reset();
    return shares;
}

void SharesHarness::Start(bool i_init)
{
    mp_manager.reset();
    mp_saver.reset();
    mp_saver = StartSettingsStore();
    mp_manager = std::make_unique<SharedFoldersManager>(nullptr);
    dataSaver->Load(m_snapshots.path());
    if (i_init)
        mp_manager->Init();
}

void SharesHarness::Restart(bool i_init)
{
    // Items left without connections are dropped before the save, so they do not come back with
    // the snapshot.
    d.RemoveDisconnectedItems();
    dataSaver->Save(m_snapshots.path());
    Start(i_init);
}

bool SharesHarness::WaitForMerge()
{
    return QTest::qWaitFor([this] { return !mp_manager->IsMergePending(); }, 60000);
}

// A round trip through the worker's queue: once it comes back, every survey
// asked before it has been answered and its answer is queued here.
void SharesHarness::DrainSurveys()
{
    bool back = false;
    QMetaObject::invokeMethod(
        &mp_manager->Scanner(),
        [&] { QMetaObject::invokeMethod(mp_manager.get(), [&] { back = true; }, Qt::QueuedConnection); },
        Qt::QueuedConnection);
    if (!QTest::qWaitFor([&] { return back; }, 60000))
        qWarning("the shares worker did not answer");
    // Handles what is still queued in this thread after the round trip.
    QCoreApplication::processEvents();
}

QString SharesHarness::T(const QString& i_relative) const
{
    return m_tree.path() + "/" + i_relative;
}

void SharesHarness::MakeFile(const QString& i_relative, int i_size) const
{
    const QString path = T(i_relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QByteArray(i_size, 'x')) != i_size)
        qFatal("cannot make %s", qPrintable(path));
}

namespace {

// A stored name as text, each byte outside UTF-8 written as "\xNN".
QString Spelled(const Item& i_name)
{
    QString text;
    for (const QChar c : NameText::Of(i_name))
        text += c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF
                    ? QString("\\x%1").arg(c.unicode() - 0xDC00, 2, 16, QChar('0'))
                    : QString(c);
    return text;
}

} // namespace

QStringList SharesHarness::Records() const
{
    QStringList records;
    for (const Item& file : d.GetType("shared_file")->GetItems())
        records << Spelled(file["shared_file_folder"]) + "|" + Spelled(file["shared_file_name"]) + " " +
                       file["shared_file_size"].AsString();
    // The temporary path differs from run to run, so expected records can name it only as "T".
    records.replaceInStrings(m_tree.path(), "T");
    records.sort();
    return records;
}
