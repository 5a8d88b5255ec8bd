/*
 * Selects items from the global store d, passes them as a content list to the snapshot writer, and
 * at start-up reads a snapshot back into d. The Add methods fill the sets that Save and Load
 * consult, so types must be registered before a save and listeners before a load. Save and SaveAll
 * absorb a DataSaveFailure, as a log line or a false result, whereas Load throws once every listed
 * snapshot has failed.
 */
#include "DataSaver.h"

#include "Clock.h"
#include "Log.h"
#include "SnapshotFiles.h"

#include <QDir>
#include <QFileInfo>
#include <vector>

DataSaver* dataSaver = nullptr;

namespace {

const char* const logArea = "Configuration Data";

// The value items of the stored password, for the masked dump.
absl::flat_hash_set<const ItemBody*> PasswordValues()
{
    absl::flat_hash_set<const ItemBody*> values;
    Type* valueType = d.HasType("global_value");
    for (const char* keysName : {"global", "vglobal"}) {
        Type* keys = d.HasType(keysName);
        // A missing type or a null one skips this round, so the set may come back empty and
        // nothing is masked.
        if (!keys || !valueType || keys->IsNull())
            continue;
        const Item key = keys->HasItem(Value("password"));
        const ConnectionSet* held = key.IsNull() ? nullptr : key.Body()->ConnectedOfType(valueType);
        if (held)
            for (const Item& value : *held)
                values.insert(value.Body());
    }
    return values;
}

void LoadFile(const SnapshotEntry& i_entry, SnapshotTrust i_trust)
{
    const MappedSnapshot file(i_entry.m_path, i_trust);
    // Turns a file that could not be mapped into the exception that makes Load go on to the next
    // entry.
    if (!file.Bytes())
        throw DataLoadFailure();
    LoadSnapshotBytes(file.Bytes(), file.Size(), d);
}

} // namespace

DataSaver::DataSaver()
{
    dataSaver = this;
}

DataSaver::~DataSaver()
{
    // Another instance constructed later has taken over the global pointer, and it must survive
    // this destructor.
    if (dataSaver == this)
        dataSaver = nullptr;
}

void DataSaver::AddSavedType(TypeName i_type)
{
    m_savedTypes.insert(d.GetType(i_type));
}

void DataSaver::AddSavedByConnectionType(TypeName i_type, TypeName i_savingType)
{
    Type* saving = d.GetType(i_savingType);
    m_savedByConnectionTypes[d.GetType(i_type)].insert(saving);
}

void DataSaver::AddDataLoadedEventHandler(DataLoadedEventHandler* ip_handler)
{
    m_listeners.insert(ip_handler);
}

bool DataSaver::IsSavedByConnection(const ItemBody* ip_body, const absl::btree_set<Type*>& i_savingTypes) const
{
    for (Type* saving : i_savingTypes) {
        if (ip_body->ConnectedOfType(saving))
            return true;
    }
    return false;
}

SnapshotContent DataSaver::SavedContent() const
{
    Data::TypeMap types;
    d.GetTypes(types);
    SnapshotContent content;
    for (const auto& entry : types) {
        Type* type = entry.second;
        // This test comes first, so a type registered both ways is saved whole and its connection
        // rule is not applied.
        if (m_savedTypes.contains(type)) {
            content.push_back(SnapshotTypeContent{type, SnapshotItemsOf(type)});
            continue;
        }
        const auto byConnection = m_savedByConnectionTypes.find(type);
        if (byConnection == m_savedByConnectionTypes.end())
            continue;
        std::vector<const ItemBody*> items = SnapshotItemsOf(type);
        // Keeps an item as soon as one of the saving types is connected to it. With two saving
        // types, an item linked to just the second stays, and an item linked to neither is
        // dropped.
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const ItemBody* ip_body) {
                                       return !IsSavedByConnection(ip_body, byConnection->second);
                                   }),
                    items.end());
        content.push_back(SnapshotTypeContent{type, std::move(items)});
    }
    return content;
}

void DataSaver::Save(const QString& i_prefix)
{
    try {
        // A folder that can't be made takes the same path as a failed write: the catch below logs
        // it and nothing is pruned.
        if (!MakePrivateFolder(QFileInfo(i_prefix).absolutePath()))
            throw DataSaveFailure();
        const SnapshotContent content = SavedContent();
        const QString path =
            CommitSnapshot(i_prefix, [&](SnapshotWriter& io_writer) { WriteSnapshotContent(io_writer, content); });
        // Runs only after CommitSnapshot has returned the new path, because a failed write throws
        // past this line and so removes no older snapshot.
        PruneSnapshots(i_prefix, path, Clock::Obj().CurrentDateTime());
    } catch (const DataSaveFailure&) {
        Log(logArea, 1, QString("Failure to save configuration data to %1; the earlier snapshots are kept.").arg(i_prefix));
    }
}

bool DataSaver::SaveAll(const QString& i_path)
{
    Data::TypeMap types;
    d.GetTypes(types);
    SnapshotContent content;
    for (const auto& entry : types)
        content.push_back(SnapshotTypeContent{entry.second, SnapshotItemsOf(entry.second)});
    // The bodies are collected up front and matched by address, so the writer can mask these items
    // without knowing about passwords.
    const auto masked = PasswordValues();
    try {
        WriteFileDirectly(i_path, [&](SnapshotWriter& io_writer) { WriteSnapshotContent(io_writer, content, masked); });
    } catch (const DataSaveFailure&) {
        return false;
    }
    return true;
}

void DataSaver::Load(const QString& i_prefix)
{
    const QFileInfo prefix(i_prefix);
    // The trust level travels with the list: it must match the folder the entries came from, since
    // LoadFile passes it on when opening each one.
    SnapshotTrust trust = SnapshotTrust::OwnFolder;
    QList<SnapshotEntry> entries = ListSnapshots(prefix.absolutePath(), prefix.fileName(), trust);
    QDir above(prefix.absolutePath());
    if (entries.isEmpty() && above.cdUp()) {
        // An older layout kept the snapshots one folder up; read only what
        // nobody but this user can have written there.
        trust = SnapshotTrust::ForeignFolder;
        entries = ListSnapshots(above.absolutePath(), prefix.fileName(), trust);
    }
    if (entries.isEmpty()) {
        EmitDataLoaded();
        EmitNoData();
        return;
    }
    // Stops at the first entry that loads. If the first of three fails and the second succeeds,
    // DataLoaded() is sent once and the third is not opened.
    for (const SnapshotEntry& entry : entries) {
        try {
            LoadFile(entry, trust);
            EmitDataLoaded();
            return;
        } catch (const DataLoadFailure&) {
            Log(logArea, 1, QString("The snapshot %1 could not be read; trying an older one.").arg(entry.m_path));
        }
    }
    EmitDataLoaded();
    EmitNoData();
    throw DataLoadFailure();
}

void DataSaver::EmitDataLoaded()
{
    // Iterates over a copy, because a listener that registers another one would invalidate the
    // set's iterators. The newcomer is not called in this round.
    const std::vector<DataLoadedEventHandler*> listeners(m_listeners.begin(), m_listeners.end());
    for (DataLoadedEventHandler* listener : listeners)
        listener->DataLoaded();
}

void DataSaver::EmitNoData()
{
    const std::vector<DataLoadedEventHandler*> listeners(m_listeners.begin(), m_listeners.end());
    for (DataLoadedEventHandler* listener : listeners)
        listener->NoData();
}
