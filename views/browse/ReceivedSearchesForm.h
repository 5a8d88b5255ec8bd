#pragma once

#include <QString>
#include <QTimer>
#include <deque>
#include <QWidget>
#include <memory>

class QTreeWidget;
class Ui_ReceivedSearchesForm;

// The searches that other users sent and that reached this client, newest on
// top, with "Match" beside those the own shares answered: the third page of
// the Search tab. At most kMaxRows rows are kept; the "pause_unpause" action
// stops and restarts the list (searches arriving while it is paused are not
// shown, also not later). Rows are never saved. A search after a quiet spell
// shows at once; under a stream, those that arrive within kShowIntervalMs of
// the last showing wait and show together at its end.
class ReceivedSearchesForm : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxRows = 500;
    static constexpr int kShowIntervalMs = 100;

    explicit ReceivedSearchesForm(QWidget* ip_parent = nullptr);
    ~ReceivedSearchesForm() override;

    // Once at start-up, from the Search tab's Init: follows the searches the
    // shares component processes and declares the action on the tool bar.
    void Init();

    QTreeWidget* searchList() const;

public slots:
    void OnSearchProcessed(QString i_search, bool i_match);
    void OnActionTriggered(QWidget* ip_widget, QString i_action);

private:
    struct Search {
        QString m_text;
        bool m_match;
    };

    void ShowWaiting();
    void OnShowHoldEnded();

    std::unique_ptr<Ui_ReceivedSearchesForm> mp_ui;
    bool m_paused = false;
    // Searches not shown yet, oldest first; never more than a full list.
    std::deque<Search> m_waiting;
    QTimer m_showHold;
};

extern ReceivedSearchesForm* receivedSearchesForm;
