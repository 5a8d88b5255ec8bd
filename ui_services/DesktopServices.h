#pragma once

#include <QUrl>

// Where web pages, files and folders are handed to the desktop's default
// applications. Tests install a recorder instead of starting programs.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // Opens the URL with the desktop; returns whether the desktop took it.
    virtual bool OpenUrl(const QUrl& i_url) = 0;

    // The services in use: the desktop's unless others were installed.
    static DesktopServices& Obj();
    // Installs ip_services (not owned); null restores the desktop's.
    // Returns the services installed before, or null for the desktop's.
    static DesktopServices* Install(DesktopServices* ip_services);
};

// Opens URLs with QDesktopServices.
class PlatformDesktopServices : public DesktopServices {
public:
    bool OpenUrl(const QUrl& i_url) override;
};

// Opens a link that came from text of another user, the server or a log:
// only http and https links are followed. Returns whether it was opened.
bool OpenWebLink(const QUrl& i_url);
