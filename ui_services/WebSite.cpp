/*
 * Picks the site's address, an empty value counting as unset, and resolves the page against it.
 */
#include "WebSite.h"

#include "SettingValue.h"

namespace {
const char* const builtInAddress = "http://www.larkspur-network.net/";

QString SiteAddress()
{
    const QString fromEnvironment = qEnvironmentVariable("LK_WEB_URL");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromSetting = SettingValue("web_site_url");
    return fromSetting.isEmpty() ? QString::fromLatin1(builtInAddress) : fromSetting;
}
} // namespace

QUrl WebSitePage(const QString& i_page)
{
    QString address = SiteAddress();
    // Resolving replaces what follows the last slash: page b against x/a gives x/b, against x/a/
    // it gives x/a/b.
    if (!address.endsWith('/'))
        address += '/';
    return QUrl(address).resolved(QUrl(i_page));
}
