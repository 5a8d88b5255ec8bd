#pragma once

#include "store/Clock.h"

// A clock that stands still until a test moves it. It installs itself for
// its lifetime and puts the previous clock back when it goes; it counts how
// often it was read.
class FakeClock : public Clock {
public:
    explicit FakeClock(const QDateTime& i_start = QDateTime(QDate(2013, 11, 6), QTime(12, 0)));
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    QDateTime CurrentDateTime() const override;
    qint64 CurrentMSecsSinceEpoch() const override;

    void Set(const QDateTime& i_now);
    void AdvanceSecs(qint64 i_secs);
    void AdvanceMSecs(qint64 i_msecs);

    int ReadCount() const;

private:
    QDateTime m_now;
    mutable int m_readCount = 0;
    const Clock* mp_previous;
};
