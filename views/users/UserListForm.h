#pragma once

#include <QWidget>

// The Users tab. For now an empty page that offers the calls the main
// window makes on it.
class UserListForm : public QWidget {
    Q_OBJECT

public:
    explicit UserListForm(QWidget* ip_parent = nullptr);
    ~UserListForm() override;

    // Declares the user list's types; nothing yet.
    void Init();
};

extern UserListForm* userListForm;
