#pragma once

#include "store/Data.h"

#include <QDialog>

class QTextBrowser;
class Ui_ItemLogDialog;

// The diagnostic lines recorded for one item (a user): a page "All" and one
// page per log area, growing while the window is open. Deletes itself when closed.
class ItemLogDialog : public QDialog, public DataHandler {
    Q_OBJECT

public:
    ItemLogDialog(Item i_item, QWidget* ip_parent = nullptr);
    ~ItemLogDialog() override;

    // Shows one "item_log" record on its area's page and on "All".
    void OnItemLog(Item i_record);

private:
    QTextBrowser* AreaPage(const QString& i_area);

    Ui_ItemLogDialog* mp_ui;
    Item m_item;
    QTextBrowser* mp_allPage;
};
