#pragma once

#include "store/Data.h"

#include <QDialog>
#include <memory>

class Ui_FilterWordsDialog;

// The chat filter words: the "filter_word" items, stored trimmed and in lower
// case, listed in ascending order, added and removed here; and the box of the
// room lines that they held back, for the run. One dialog for the whole run,
// made hidden after the load; Obj() returns it while it exists. Closing it
// only hides it.
class FilterWordsDialog : public QDialog, public DataHandler {
    Q_OBJECT

public:
    explicit FilterWordsDialog(QWidget* ip_parent);
    ~FilterWordsDialog() override;

    static FilterWordsDialog* Obj();

    // Appends a held-back line (its HTML before links become anchors) to the
    // box of filtered messages, visible or not. The box follows no link
    // itself and is kept under the chat views' size cap.
    void AddFilteredMessage(const QString& i_lineHtml);

    void OnFilterWordAdded(Item i_word);
    void OnFilterWordRemoved(Item i_word);

private slots:
    void OnAddClicked();
    void OnRemoveClicked();

private:
    static FilterWordsDialog* obj;
    std::unique_ptr<Ui_FilterWordsDialog> mp_ui;
};
