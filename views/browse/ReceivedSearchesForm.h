#pragma once

#include <QWidget>

// The list of searches that other users sent, the third page of the Search
// tab. For now an empty page that offers the calls the Search tab makes.
class ReceivedSearchesForm : public QWidget {
    Q_OBJECT

public:
    explicit ReceivedSearchesForm(QWidget* ip_parent = nullptr);
    ~ReceivedSearchesForm() override;

    // Registers the list's actions and follows the served searches; nothing yet.
    void Init();
};

extern ReceivedSearchesForm* receivedSearchesForm;
