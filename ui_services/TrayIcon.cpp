/*
 * Forwards the tray calls to one QSystemTrayIcon, which is a child of this object and so is
 * deleted with it. Its activation signal is connected straight to this class's own signal, while
 * availability is a static question to the platform.
 */
#include "TrayIcon.h"

#include "ResourceIcon.h"

SystemTrayIcon::SystemTrayIcon(QObject* ip_parent) : QObject(ip_parent), mp_icon(new QSystemTrayIcon(this))
{
    connect(mp_icon, &QSystemTrayIcon::activated, this, &SystemTrayIcon::Activated);
}

bool SystemTrayIcon::IsAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayIcon::SetIcon(const QString& i_path)
{
    mp_icon->setIcon(ResourceIcon(i_path));
}

void SystemTrayIcon::SetVisible(bool i_visible)
{
    mp_icon->setVisible(i_visible);
}

bool SystemTrayIcon::IsVisible() const
{
    return mp_icon->isVisible();
}

void SystemTrayIcon::ShowMessage(const QString& i_title, const QString& i_text, int i_msecs)
{
    mp_icon->showMessage(i_title, i_text, QSystemTrayIcon::Information, i_msecs);
}
