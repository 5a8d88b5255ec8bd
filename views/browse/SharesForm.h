#pragma once

#include "peers/FileInfo.h"
#include "peers/ReceivedShareList.h"
#include "store/Data.h"

#include <QString>
#include <QWidget>
#include <memory>

class ShareForm;
class UploadForm;
class Ui_SharesForm;

// The Browse tab: a row of closable, movable tabs, one share view per
// browsed user and one upload view per user offered own files. It sends the
// share-list request when a share view opens and turns each share list that
// arrives for a user with an open share view into browsed-share items.
class SharesForm : public QWidget, public DataHandler {
    Q_OBJECT

public:
    explicit SharesForm(QWidget* ip_parent = nullptr);
    ~SharesForm() override;

    // Before the load: the binding types, the action sets and the wiring.
    void Init();

    // The user's share view, opened (with a request) when none is open.
    ShareForm* OpenShareBrowse(const QString& i_user);
    // Discards the user's share view and its data, opens a new one last.
    ShareForm* ReopenShareBrowse(const QString& i_user);
    // The user's upload view, opened and filled from the own shares when none is open.
    UploadForm* OpenUploadBrowse(const QString& i_user);

    // Adds the folders and files of one folder map to a "user_share" item.
    static void CreateUserShareData(const Item& i_share, bool i_isPrivate, const FileInfoMap& i_folders,
                                    const AttributeTranslationTable& i_table);

public slots:
    void OnTabCloseRequested(int i_tabIndex);
    // Borrowed maps: copied during the call, for callers that hold the maps
    // only for the call; the messenger hands its lists over whole instead.
    void OnUserShare(QString i_user, FileInfoMap& i_share, FileInfoMap& i_privateShare,
                     AttributeTranslationTable& i_translationTable);
    // A received list, kept while the user's view builds its items from it.
    void OnShareListReceived(QString i_user, std::shared_ptr<const ReceivedShareList> ip_list);

private:
    void DeclareTypes();
    void DeclareActionSets();
    ShareForm* AddShareTab(const QString& i_user);

    std::unique_ptr<Ui_SharesForm> mp_ui;
};

extern SharesForm* sharesForm;
