#pragma once

#include "FakePrompts.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

class MainWindow;

// Runs of the whole main window one after the other in one fresh home
// folder, as starts of the program see it: a run ends through the window's
// own shutdown, whose last save writes the snapshot, and the store and the
// end-of-show mark are then left as a new process finds them, so that the
// next run finds only what the snapshot holds. Prompts are answered by m_prompts in every run.
class RestartFixture {
public:
    // Points HOME at the fixture's folder.
    RestartFixture();
    ~RestartFixture();
    RestartFixture(const RestartFixture&) = delete;
    RestartFixture& operator=(const RestartFixture&) = delete;

    bool IsValid() const { return m_home.isValid(); }
    QString Home() const { return m_home.path(); }

    // Ends the current run, if any, and makes the window of the next one.
    // With i_startUp false the caller runs its start-up (Init) itself, after
    // reaching the widgets that the start-up fills.
    MainWindow& NextRun(bool i_startUp = true);
    // Ends the current run: shutdown, last save, store emptied.
    void EndRun();

private:
    QTemporaryDir m_home;

public:
    FakePrompts m_prompts;

private:
    std::unique_ptr<MainWindow> mp_window;
};
