#pragma once

#include "Data.h"
#include "DataLoadedEventHandler.h"
#include "SnapshotContent.h"
#include "SnapshotImage.h"
#include "SnapshotReader.h"
#include "SnapshotWriter.h"

#include <QString>
#include <absl/container/btree_map.h>
#include <absl/container/btree_set.h>

// Writes the saved part of the item graph to snapshot files "<prefix>.<ms>",
// keeps the three newest, and loads the newest readable one at start-up.
class DataSaver {
public:
    using ItemInfo = SnapshotItemInfo;

    DataSaver();
    ~DataSaver();
    DataSaver(const DataSaver&) = delete;
    DataSaver& operator=(const DataSaver&) = delete;

    // Every item of the type is saved.
    void AddSavedType(TypeName i_type);
    // An item of i_type is saved when it is connected to an item of i_savingType.
    void AddSavedByConnectionType(TypeName i_type, TypeName i_savingType);
    void AddDataLoadedEventHandler(DataLoadedEventHandler* ip_handler);

    // Writes a new snapshot and prunes the older ones; a failure is logged
    // and leaves every existing snapshot in place.
    void Save(const QString& i_prefix);
    // Writes every type, item and connection to exactly i_path (the stored
    // password masked); false when the file could not be written.
    bool SaveAll(const QString& i_path);
    // Loads the newest readable snapshot of the prefix and tells the
    // listeners. Throws DataLoadFailure, after telling them DataLoaded() and
    // NoData(), when snapshots exist but none can be read.
    void Load(const QString& i_prefix);

    void EmitDataLoaded();
    void EmitNoData();

private:
    SnapshotContent SavedContent() const;
    bool IsSavedByConnection(const ItemBody* ip_body, const absl::btree_set<Type*>& i_savingTypes) const;

    absl::btree_set<Type*> m_savedTypes;
    absl::btree_map<Type*, absl::btree_set<Type*>> m_savedByConnectionTypes;
    absl::btree_set<DataLoadedEventHandler*> m_listeners;
};

extern DataSaver* dataSaver;
