#pragma once

#include <QWidget>

// The Search tab. For now an empty page that offers the calls the main
// window makes on it.
class SearchForm : public QWidget {
    Q_OBJECT

public:
    explicit SearchForm(QWidget* ip_parent = nullptr);
    ~SearchForm() override;

    // Declares the search view's types and action sets; nothing yet.
    void Init();
};

extern SearchForm* searchForm;
