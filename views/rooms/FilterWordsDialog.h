#pragma once

#include "store/Data.h"

#include <QDialog>

class QLineEdit;
class QListWidget;

// The chat filter words: the "filter_word" items, stored trimmed and in lower
// case, listed in ascending order, added and removed here. One dialog for the
// whole run, made hidden after the load; Obj() returns it while it exists.
class FilterWordsDialog : public QDialog, public DataHandler {
    Q_OBJECT

public:
    explicit FilterWordsDialog(QWidget* ip_parent);
    ~FilterWordsDialog() override;

    static FilterWordsDialog* Obj();

    void OnFilterWordAdded(Item i_word);
    void OnFilterWordRemoved(Item i_word);

private slots:
    void OnAddClicked();
    void OnRemoveClicked();

private:
    void BuildForm();

    static FilterWordsDialog* obj;
    QListWidget* mp_wordList = nullptr;
    QLineEdit* mp_wordEdit = nullptr;
};
