/*
 * Blocks the calling thread for at least the given milliseconds.
 */
#include "Sleep.h"

void Sleep::Milliseconds(unsigned long i_ms)
{
    QThread::msleep(i_ms);
}
