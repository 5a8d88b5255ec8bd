/*
 * Replays a scripted list as the installed random source: {7, 9} yields 7, 9, 9, and an empty list
 * yields 0.
 */
#include "FakeRandomSource.h"

FakeRandomSource::FakeRandomSource(QList<quint32> i_script)
    : m_script(std::move(i_script)), mp_previous(SetRandomSource(this))
{
}

FakeRandomSource::~FakeRandomSource()
{
    SetRandomSource(mp_previous);
}

quint32 FakeRandomSource::Generate()
{
    const int index = qMin(m_drawCount, m_script.size() - 1);
    ++m_drawCount;
    return index >= 0 ? m_script.at(index) : 0;
}
