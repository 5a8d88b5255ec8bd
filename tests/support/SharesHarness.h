#pragma once

#include "shares/SharedFoldersManager.h"
#include "store/DataSaver.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The shares component on a fresh store, started as the main window starts
// it (schema before the load, Init after), with a snapshot folder and a
// folder for share trees of its own.
class SharesHarness {
public:
    SharesHarness();
    // Stops the component and empties the store.
    ~SharesHarness();
    // A harness started on an empty store with its (empty) merge over, or
    // null when the merge does not end.
    static std::unique_ptr<SharesHarness> Started();
    SharesHarness(const SharesHarness&) = delete;
    SharesHarness& operator=(const SharesHarness&) = delete;

    // Starts from whatever snapshot was saved; with i_init false the load is
    // not followed by Init (no start-up walk).
    void Start(bool i_init = true);
    // Cleans up, saves, and starts again from the saved snapshot.
    void Restart(bool i_init = true);
    // Runs the event loop until the start-up merge is over.
    bool WaitForMerge();
    // Runs the event loop until the worker has no survey left to answer.
    void DrainSurveys();

    SharedFoldersManager& Manager() { return *mp_manager; }
    // A path under the tree folder.
    QString T(const QString& i_relative) const;
    // Makes a file of the size (and its folders) under the tree folder.
    void MakeFile(const QString& i_relative, int i_size = 1) const;
    // Every shared file as "folder|name size", the tree folder written as T,
    // sorted.
    QStringList Records() const;

    QTemporaryDir m_snapshots;
    QTemporaryDir m_tree;

private:
    std::unique_ptr<DataSaver> mp_saver;
    std::unique_ptr<SharedFoldersManager> mp_manager;
};
