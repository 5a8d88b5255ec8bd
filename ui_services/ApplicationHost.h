#pragma once

#include <QString>

// What the tool bars ask of the application's main window: whether start-up
// has finished, whether the window is active, whether the client is logged
// in, the application icon and tray balloons. The main window installs itself
// as the host; tests install a recorder.
class ApplicationHost {
public:
    virtual ~ApplicationHost() = default;

    virtual bool IsInitialized() const = 0;
    virtual bool IsActiveWindow() const = 0;
    virtual bool IsLoggedIn() const = 0;
    // The icon of the application, the main window and the tray.
    virtual void SetApplicationIcon(const QString& i_path) = 0;
    // Back to the icon of the connection and away state.
    virtual void ResetApplicationIcon() = 0;
    // A tray balloon with the text.
    virtual void PopupAlert(const QString& i_text) = 0;

    // The host in use, or null while there is none (before the main window
    // exists and after it is gone).
    static ApplicationHost* Obj();
    // Installs ip_host (not owned; null for none) and returns the previous one.
    static ApplicationHost* Install(ApplicationHost* ip_host);
};

// Set once the main window's shutdown has begun (after its last save): from
// then on the tool bars and the server connection ignore what reaches them.
extern bool g_showIsOver;

// Installs a host for its own lifetime and then puts the previous one back.
class ApplicationHostSeat {
public:
    explicit ApplicationHostSeat(ApplicationHost* ip_host) : mp_previous(ApplicationHost::Install(ip_host)) {}
    ~ApplicationHostSeat() { ApplicationHost::Install(mp_previous); }
    ApplicationHostSeat(const ApplicationHostSeat&) = delete;
    ApplicationHostSeat& operator=(const ApplicationHostSeat&) = delete;

private:
    ApplicationHost* mp_previous;
};
