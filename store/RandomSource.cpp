/*
 * Keeps one process-wide pointer to the installed source; while it is null, callers get a system
 * source that is built on first use.
 */
#include "RandomSource.h"

#include <QRandomGenerator>

namespace {
RandomSource* installedSource = nullptr;
}

quint32 SystemRandomSource::Generate()
{
    return QRandomGenerator::global()->generate();
}

RandomSource& GetRandomSource()
{
    static SystemRandomSource systemSource;
    return installedSource ? *installedSource : systemSource;
}

RandomSource* SetRandomSource(RandomSource* ip_source)
{
    RandomSource* previous = installedSource;
    installedSource = ip_source;
    return previous;
}
