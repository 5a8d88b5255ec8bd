#pragma once

#include <QWidget>

// The Browse tab: one view per browsed user. For now an empty page that offers the calls the main
// window makes on it.
class SharesForm : public QWidget {
    Q_OBJECT

public:
    explicit SharesForm(QWidget* ip_parent = nullptr);
    ~SharesForm() override;

    // Declares the browse view's types and action set; nothing yet.
    void Init();
};

extern SharesForm* sharesForm;
