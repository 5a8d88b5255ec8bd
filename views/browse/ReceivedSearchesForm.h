#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

class QTreeWidget;
class Ui_ReceivedSearchesForm;

// The searches that other users sent and that reached this client, newest on
// top, with "Match" beside those the own shares answered: the third page of
// the Search tab. At most kMaxRows rows are kept; the "pause_unpause" action
// stops and restarts the list (searches arriving while it is paused are not
// shown, also not later). Rows are never saved.
class ReceivedSearchesForm : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxRows = 500;
    // Under a stream of searches the list repaints at most once per this
    // many milliseconds: rows that arrive meanwhile show together.
    static constexpr int kRepaintIntervalMs = 100;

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
    void HoldRepaint();
    void OnRepaintHoldEnded();

    std::unique_ptr<Ui_ReceivedSearchesForm> mp_ui;
    bool m_paused = false;
    QTimer m_repaintHold;
    bool m_repaintDeferred = false;
};

extern ReceivedSearchesForm* receivedSearchesForm;
