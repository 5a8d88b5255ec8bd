#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>

class QNetworkReply;

// Asks the network's web site once per run, after the first login, which
// build of the client is the newest, and offers it when it is newer than the
// running build and than the build the user chose to skip. The check never
// blocks, is never repeated within a run and reports nothing when it fails.
// Held by the main window; GUI thread only.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    explicit UpdateChecker(QObject* ip_parent = nullptr);
    ~UpdateChecker() override;
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Hooks the check to the server's login. Call once, after the server
    // exists; builds newer than i_runningBuild (yyyymmdd) are offered.
    void Init(qint64 i_runningBuild);
    // Requests the version document unless it was requested before in this run.
    void CheckForNewVersion();

    // The largest version document read; a longer answer is dropped unread.
    static const qint64 kMaxDocumentBytes;

signals:
    void NewVersion(qint64 i_version, QString i_downloadLink, QStringList i_description);

private slots:
    void OnConnectedToServer();
    void OnRequestFinished(QNetworkReply* ip_reply);

private:
    friend class UpdateCheckerTestAccess;

    void ReadVersionDocument(QNetworkReply* ip_reply);

    QNetworkAccessManager m_networkAccessManager;
    qint64 m_runningBuild = 0;
    bool m_versionRequested = false;
};
