#pragma once

#include <QDialog>

// The syntax of the result filter, shown beside the views that filter. At
// most one exists; it deletes itself when closed.
class FilterHelpDialog : public QDialog {
    Q_OBJECT

public:
    explicit FilterHelpDialog(QWidget* ip_parent = nullptr);
    ~FilterHelpDialog() override;

    // Shows the open dialog, or a new one whose parent is the given view.
    static void ShowFor(QWidget* ip_view);
};

extern FilterHelpDialog* filterHelpDialog;
