#include "UpdateChecker.h"

#include "Server.h"
#include "ui_services/SettingValue.h"
#include "ui_services/WebSite.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

const qint64 UpdateChecker::kMaxDocumentBytes = 1024 * 1024;

namespace {

const char* const kDocumentPath = "/qtversion.txt";
const char* const kOversizedProperty = "lk_oversized";

// The version document: the newest build, the base of the download address,
// the package name and the description, one paragraph per line.
struct VersionDocument {
    qint64 m_version = 0;
    QString m_base;
    QString m_package;
    QStringList m_description;
};

QString TrimmedLine(const QByteArray& i_line)
{
    return QString::fromLatin1(i_line).trimmed();
}

qint64 NumberOrZero(const QString& i_text)
{
    bool ok = false;
    const qint64 number = i_text.toLongLong(&ok);
    return ok ? number : 0;
}

// Lines end in a line feed. The first three are taken even when the last of
// them has none; a description line counts only when it is complete.
VersionDocument ParseDocument(const QByteArray& i_bytes)
{
    const QList<QByteArray> lines = i_bytes.split('\n');
    VersionDocument document;
    document.m_version = NumberOrZero(TrimmedLine(lines.value(0)));
    document.m_base = TrimmedLine(lines.value(1));
    document.m_package = TrimmedLine(lines.value(2));
    for (int i = 3; i < lines.size() - 1; ++i)
        document.m_description << TrimmedLine(lines.at(i));
    return document;
}

bool IsNewerThanKnownBuilds(qint64 i_version, qint64 i_runningBuild)
{
    const qint64 skipped = NumberOrZero(SettingValue("skip_version"));
    return i_version > skipped && i_version > i_runningBuild;
}

// The download link, or an empty text when the document's address is not a
// web address: the link is later opened with the desktop, and nothing but a
// web page may be opened from what a server sent.
QString DownloadLink(const VersionDocument& i_document)
{
    const QUrl link(i_document.m_base + "/Linux/" + i_document.m_package + ".tgz");
    const bool web = link.scheme() == QLatin1String("http") || link.scheme() == QLatin1String("https");
    if (!link.isValid() || !web || link.host().isEmpty())
        return QString();
    return link.toString(QUrl::FullyEncoded);
}

// Stops a reply that grows past the bound, so that no answer can make the
// client buffer without limit.
void BoundReply(QNetworkReply* ip_reply)
{
    QObject::connect(ip_reply, &QNetworkReply::downloadProgress, ip_reply, [ip_reply](qint64 i_received, qint64) {
        if (i_received <= UpdateChecker::kMaxDocumentBytes || ip_reply->property(kOversizedProperty).toBool())
            return;
        ip_reply->setProperty(kOversizedProperty, true);
        ip_reply->abort();
    });
}

} // namespace

UpdateChecker::UpdateChecker(QObject* ip_parent) : QObject(ip_parent) {}

UpdateChecker::~UpdateChecker()
{
    // The manager goes after this object's own part; a reply it ends on the
    // way must not reach a slot of it.
    m_networkAccessManager.disconnect(this);
}

void UpdateChecker::Init(qint64 i_runningBuild)
{
    m_runningBuild = i_runningBuild;
    if (gp_server)
        connect(gp_server, &Server::Connected, this, &UpdateChecker::OnConnectedToServer);
    connect(&m_networkAccessManager, &QNetworkAccessManager::finished, this, &UpdateChecker::OnRequestFinished);
}

void UpdateChecker::OnConnectedToServer()
{
    CheckForNewVersion();
}

void UpdateChecker::CheckForNewVersion()
{
    if (m_versionRequested)
        return;
    BoundReply(m_networkAccessManager.get(QNetworkRequest(WebSitePage(kDocumentPath))));
    m_versionRequested = true;
}

void UpdateChecker::OnRequestFinished(QNetworkReply* ip_reply)
{
    if (!ip_reply->property(kOversizedProperty).toBool())
        ReadVersionDocument(ip_reply);
    ip_reply->deleteLater();
}

void UpdateChecker::ReadVersionDocument(QNetworkReply* ip_reply)
{
    if (ip_reply->bytesAvailable() > kMaxDocumentBytes)
        return;
    const VersionDocument document = ParseDocument(ip_reply->readAll());
    if (!IsNewerThanKnownBuilds(document.m_version, m_runningBuild))
        return;
    if (document.m_base.isEmpty() || document.m_package.isEmpty())
        return;
    const QString link = DownloadLink(document);
    if (!link.isEmpty())
        emit NewVersion(document.m_version, link, document.m_description);
}
