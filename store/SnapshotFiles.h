#pragma once

#include "SnapshotWriter.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstddef>
#include <functional>

// The snapshot files of a path prefix ("<home>/.Larkspur"): regular files named
// by the prefix's file name, a dot and the milliseconds of writing.
struct SnapshotEntry {
    QString m_path;
    QString m_number; // the digits after the dot
    qint64 m_modifiedSecs;
};

// Which files of a folder count as snapshots.
enum class SnapshotTrust {
    OwnFolder,   // any regular file of the name
    ForeignFolder // also owned by this user and writable by nobody else
};

// The snapshots of i_baseName in i_folder, newest first: by modification time
// to the second, then by the number in the name, larger first.
QList<SnapshotEntry> ListSnapshots(const QString& i_folder, const QString& i_baseName, SnapshotTrust i_trust);

// Creates the folder and its missing parents, each new one with mode 0700.
bool MakePrivateFolder(const QString& i_folder);

// Writes a new snapshot of i_prefix through i_write: into a temporary file
// (mode 0600) of the same folder, synced, then renamed to "<prefix>.<ms>",
// with a name not taken yet. On any failure the temporary file is removed
// and DataSaveFailure is thrown. Returns the new path.
QString CommitSnapshot(const QString& i_prefix, const std::function<void(SnapshotWriter&)>& i_write);

// Writes exactly the file i_path (created 0600, or truncated) through i_write.
void WriteFileDirectly(const QString& i_path, const std::function<void(SnapshotWriter&)>& i_write);

// Deletes the snapshots of the prefix dated after i_now, then all but the two
// newest of the others; i_keep (the snapshot just written) is never touched.
// Temporary files left by a save that was killed go too.
void PruneSnapshots(const QString& i_prefix, const QString& i_keep, const QDateTime& i_now);

// A snapshot file opened without following links and mapped read-only.
class MappedSnapshot {
public:
    MappedSnapshot(const QString& i_path, SnapshotTrust i_trust);
    ~MappedSnapshot();
    MappedSnapshot(const MappedSnapshot&) = delete;
    MappedSnapshot& operator=(const MappedSnapshot&) = delete;

    // Null when the file could not be opened, is empty or is not trusted.
    const unsigned char* Bytes() const { return mp_bytes; }
    size_t Size() const { return m_size; }

private:
    const unsigned char* mp_bytes = nullptr;
    size_t m_size = 0;
};
