#pragma once

#include "store/RandomSource.h"

#include <QList>
#include <utility>

// A random source that returns scripted numbers in turn (then repeats the
// last one) and counts the draws. It installs itself for its lifetime and
// puts the previous source back when it goes. Header-only, so that tests that
// link the store alone can use it.
class FakeRandomSource : public RandomSource {
public:
    explicit FakeRandomSource(QList<quint32> i_script)
        : m_script(std::move(i_script)), mp_previous(SetRandomSource(this))
    {
    }
    ~FakeRandomSource() override { SetRandomSource(mp_previous); }
    FakeRandomSource(const FakeRandomSource&) = delete;
    FakeRandomSource& operator=(const FakeRandomSource&) = delete;

    quint32 Generate() override
    {
        const int index = qMin(m_drawCount, m_script.size() - 1);
        ++m_drawCount;
        return index >= 0 ? m_script.at(index) : 0;
    }
    int DrawCount() const { return m_drawCount; }

private:
    QList<quint32> m_script;
    int m_drawCount = 0;
    RandomSource* mp_previous;
};
