#pragma once

#include "store/Data.h"

#include <QtGlobal>
#include <vector>

// Where the download duties of one half-minute tick stand between two turns
// of the event loop: the online users taken at the tick, the duty under way
// and the next user to visit.
struct HalfMinuteRun {
    enum class Duty { None, QueueRequests, PlaceRequests };

    Duty m_duty = Duty::None;
    std::vector<Item> m_users;
    size_t m_next = 0;
    // When the tick came; the quit check at the end measures from here.
    qint64 m_startMs = 0;
    // A turn of the event loop is already asked to go on with the run.
    bool m_sliceQueued = false;
};
