/*
 * Runs main windows in turn over one home folder, clearing the global state between them.
 */
#include "RestartFixture.h"

#include "app/MainWindow.h"
#include "store/Data.h"
#include "ui_services/ApplicationHost.h"

RestartFixture::RestartFixture()
{
    qputenv("HOME", m_home.path().toUtf8());
}

RestartFixture::~RestartFixture()
{
    EndRun();
}

MainWindow& RestartFixture::NextRun(bool i_startUp)
{
    EndRun();
    mp_window = std::make_unique<MainWindow>();
    if (i_startUp)
        mp_window->Init();
    return *mp_window;
}

void RestartFixture::EndRun()
{
    if (!mp_window)
        return;
    // The window must go before the store is emptied, because its shutdown still saves from the
    // store.
    mp_window.reset();
    d.Reset();
    // A new process starts with the show going on.
    g_showIsOver = false;
}
