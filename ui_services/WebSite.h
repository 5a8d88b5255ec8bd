#pragma once

#include <QUrl>

// A page of the network's web site. The site's address is the setting
// "web_site_url"; the environment variable LK_WEB_URL overrides it for tests
// and local runs, and a built-in address serves while neither is set.
QUrl WebSitePage(const QString& i_page);
