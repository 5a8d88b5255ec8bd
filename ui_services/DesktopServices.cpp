/*
 * Routes URL opening through a replaceable object, with the desktop's own as fallback, and filters
 * web links by scheme.
 */
#include "DesktopServices.h"

#include <QDesktopServices>

namespace {
DesktopServices* installedServices = nullptr;
}

DesktopServices& DesktopServices::Obj()
{
    static PlatformDesktopServices platformServices;
    return installedServices ? *installedServices : platformServices;
}

DesktopServices* DesktopServices::Install(DesktopServices* ip_services)
{
    DesktopServices* previous = installedServices;
    installedServices = ip_services;
    return previous;
}

bool PlatformDesktopServices::OpenUrl(const QUrl& i_url)
{
    return QDesktopServices::openUrl(i_url);
}

bool OpenWebLink(const QUrl& i_url)
{
    const QString scheme = i_url.scheme().toLower();
    // Works as an allow-list: file:, mailto: or a URL without a scheme returns false before any
    // service is reached.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return DesktopServices::Obj().OpenUrl(i_url);
}
