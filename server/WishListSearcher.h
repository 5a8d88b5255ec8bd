#pragma once

#include <QObject>
#include <QTimer>

// Runs the wish list: at the pace the server allows, one low-priority search
// for the next enabled wish-list text, walking the texts in order and
// wrapping around. One instance, wishListSearcher, owned by the main window.
class WishListSearcher : public QObject {
    Q_OBJECT

public:
    // The longest period in seconds whose interval in milliseconds still
    // fits a timer; longer periods the server sends are cut to it.
    static const unsigned int kMaxWaitSeconds;

    explicit WishListSearcher(QObject* ip_parent = nullptr);
    ~WishListSearcher() override;

    // The search timer, for tests that fire it or read its interval.
    QTimer& SearchTimer() { return m_searchTimer; }

public slots:
    // The server's period in seconds between wish-list searches.
    void OnWishListWait(uint i_waitPeriod);
    void OnSearchTimerTimeout();

private:
    QTimer m_searchTimer;
};

extern WishListSearcher* wishListSearcher;
