#pragma once

#include "store/Data.h"

#include <QDialog>
#include <QPoint>

class QLineEdit;
class QListWidget;

// Edits the file-name endings left out when a whole folder is downloaded:
// the "excluded_download_extension" items. At most one exists at a time,
// excludedExtensionsDialog; it deletes itself when closed, so it must be made
// with new.
class ExcludedExtensionsDialog : public QDialog, public DataHandler {
    Q_OBJECT

public:
    explicit ExcludedExtensionsDialog(QWidget* ip_parent);
    ~ExcludedExtensionsDialog() override;

    void OnExtensionAdded(Item i_extension);

public slots:
    void OnNewExtensionButtonClicked();
    void OnExtensionListContextMenuRequested(QPoint i_point);
    void OnRemoveExcludedExtension();

private:
    void BuildForm();

    QListWidget* mp_extensionListWidget = nullptr;
    QLineEdit* mp_newExtensionEdit = nullptr;
};

extern ExcludedExtensionsDialog* excludedExtensionsDialog;
