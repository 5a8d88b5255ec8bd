#pragma once

#include "ui_services/ApplicationHost.h"

#include <QStringList>

// A main window stand-in for the tool bars: its state is set by the test and
// it records the icons and balloons asked of it. It installs itself for its
// lifetime.
class FakeApplicationHost : public ApplicationHost {
public:
    FakeApplicationHost();
    ~FakeApplicationHost() override;
    FakeApplicationHost(const FakeApplicationHost&) = delete;
    FakeApplicationHost& operator=(const FakeApplicationHost&) = delete;

    bool IsInitialized() const override { return m_initialized; }
    bool IsActiveWindow() const override { return m_active; }
    bool IsLoggedIn() const override { return m_loggedIn; }
    void SetApplicationIcon(const QString& i_path) override { m_icons << i_path; }
    void ResetApplicationIcon() override { m_icons << "reset"; }
    void PopupAlert(const QString& i_text) override { m_balloons << i_text; }

    bool m_initialized = true;
    bool m_active = true;
    bool m_loggedIn = false;
    // Every icon set, "reset" for each return to the normal icon.
    QStringList m_icons;
    QStringList m_balloons;

private:
    ApplicationHost* mp_previous;
};
