#pragma once

#include <QWidget>

// The Transfers tab. For now an empty page that offers the calls the main
// window makes on it; the download and upload lists come later.
class TransfersForm : public QWidget {
    Q_OBJECT

public:
    explicit TransfersForm(QWidget* ip_parent = nullptr);
    ~TransfersForm() override;

    // Declares the transfer lists' types and action sets; nothing yet.
    void Init();
    // Re-applies the status colours to every row; there are no rows yet.
    void RecolorEntries();
};

extern TransfersForm* transfersForm;
