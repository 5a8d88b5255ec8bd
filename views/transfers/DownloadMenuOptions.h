#pragma once

#include "TransferKeys.h"

#include "store/ItemSet.h"

#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <vector>

class QMenu;

// The download entries of the download list's context menu: open, retry,
// pause, resume and remove the downloads, ask to be told when a file, a
// folder or all of a user's downloads complete, and search again for what
// found them. The object serves the entries, so it lives until the menu has
// closed; each command looks its downloads up again and skips those that
// have gone meanwhile.
class DownloadMenuOptions : public QObject {
    Q_OBJECT

public:
    DownloadMenuOptions(QMenu* ip_menu, ItemSet i_entries, QObject* ip_parent);

public slots:
    void OnRemoveDownloads();
    void OnRerunSearch();
    void OnOpenFile();
    void OnOpenFolder();
    void OnSetFileDownloadAlert();
    void OnSetFolderDownloadAlert();
    void OnSetUserDownloadAlert();
    void OnRetryDownloads();
    void OnPauseDownloads();
    void OnResumeDownloads();

private:
    void AddTransferEntries(QMenu* ip_menu, const ItemSet& i_entries);
    void AddAlertEntries(QMenu* ip_menu, const ItemSet& i_entries);
    bool OffersFileAlert(const ItemSet& i_entries) const;
    bool OffersFolderAlert() const;
    bool OffersUserAlert() const;
    void OpenFirst(bool i_file);
    template <class Command>
    void ForEachEntry(Command i_command);

    // In the entries' identity order: the first names the first entry.
    std::vector<TransferKeys::Download> m_entries;
    QString m_searchText;
    // The user and the remote folder that all the entries share, if any.
    std::optional<QString> m_user;
    std::optional<std::string> m_folder;
};
