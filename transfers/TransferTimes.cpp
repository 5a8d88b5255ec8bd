#include "TransferTimes.h"

#include "store/Clock.h"
#include "store/TextDate.h"

#include <QHash>
#include <limits>

namespace {

// The remembered parses are dropped all at once past this many texts: the
// queues' stamps cluster on the few seconds in which they were written.
constexpr int kMostParsedTexts = 4096;
// The seconds written lately: now, and the few fixed delays after it.
constexpr int kMostWrittenSeconds = 64;
constexpr qint64 kNotATime = std::numeric_limits<qint64>::min();

qint64 SecondOf(qint64 i_ms)
{
    return i_ms >= 0 ? i_ms / 1000 : (i_ms - 999) / 1000;
}

} // namespace

namespace TransferTimes {

qint64 NowMs()
{
    return Clock::Obj().CurrentMSecsSinceEpoch();
}

QString Text(qint64 i_ms)
{
    thread_local QHash<qint64, QString> written;
    const qint64 second = SecondOf(i_ms);
    auto known = written.constFind(second);
    if (known == written.constEnd()) {
        if (written.size() >= kMostWrittenSeconds)
            written.clear();
        known = written.insert(second, ToTextDate(QDateTime::fromMSecsSinceEpoch(second * 1000)));
    }
    return *known;
}

bool Parse(const QString& i_text, qint64& o_ms)
{
    thread_local QHash<QString, qint64> parsed;
    auto known = parsed.constFind(i_text);
    if (known == parsed.constEnd()) {
        if (parsed.size() >= kMostParsedTexts)
            parsed.clear();
        const QDateTime time = FromTextDate(i_text);
        known = parsed.insert(i_text, time.isValid() ? time.toMSecsSinceEpoch() : kNotATime);
    }
    o_ms = *known;
    return o_ms != kNotATime;
}

} // namespace TransferTimes
