#pragma once

#include <QString>

// Where finished log lines are shown. The store knows nothing about widgets:
// the Diagnostics view installs itself as the sink, tests install a recorder.
class LogSink {
public:
    virtual ~LogSink() = default;
    // Shows one line of an area; returns true when this line opened the
    // area's page (its first line of the run).
    virtual bool AppendLine(const QString& i_area, const QString& i_line) = 0;
};

// Installs ip_sink (not owned; null for none) and returns the one installed before.
LogSink* InstallLogSink(LogSink* ip_sink);
