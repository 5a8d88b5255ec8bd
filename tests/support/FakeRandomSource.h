#pragma once

#include "store/RandomSource.h"

#include <QList>

// A random source that returns scripted numbers in turn (then repeats the
// last one) and counts the draws. It installs itself for its lifetime and
// puts the previous source back when it goes.
class FakeRandomSource : public RandomSource {
public:
    explicit FakeRandomSource(QList<quint32> i_script);
    ~FakeRandomSource() override;
    FakeRandomSource(const FakeRandomSource&) = delete;
    FakeRandomSource& operator=(const FakeRandomSource&) = delete;

    quint32 Generate() override;
    int DrawCount() const { return m_drawCount; }

private:
    QList<quint32> m_script;
    int m_drawCount = 0;
    RandomSource* mp_previous;
};
