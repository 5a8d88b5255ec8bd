/*
 * Keeps one unowned host pointer that Install swaps, handing back the old one so callers can
 * restore it.
 */
#include "ApplicationHost.h"

bool g_showIsOver = false;

namespace {
ApplicationHost* installedHost = nullptr;
}

ApplicationHost* ApplicationHost::Obj()
{
    return installedHost;
}

ApplicationHost* ApplicationHost::Install(ApplicationHost* ip_host)
{
    ApplicationHost* previous = installedHost;
    installedHost = ip_host;
    return previous;
}
