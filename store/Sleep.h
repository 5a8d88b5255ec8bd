#pragma once

#include <QThread>

// A blocking pause for worker threads. Never used on the GUI thread.
class Sleep : public QThread {
public:
    Sleep() = delete;

    static void Milliseconds(unsigned long i_ms);
};
