#pragma once

#include <QString>
#include <QtGlobal>

// The time stamps of the transfer queues, kept in the store as local text
// dates with whole seconds, handled here as milliseconds since the epoch.
// Turning a time into local text or back asks the C library for the time
// zone each time, which is costly when the queues hold thousands of
// entries; so the last second's text and the recently parsed texts are
// remembered. Each thread keeps its own memory.
namespace TransferTimes {

// A reading of the clock in use.
qint64 NowMs();
// The stored text of a time: the local time of the second it falls in.
QString Text(qint64 i_ms);
// The start of the second a stored text names, or false when the text is
// no time stamp.
bool Parse(const QString& i_text, qint64& o_ms);

} // namespace TransferTimes
