/*
 * Supplies the steady clock and the blocking sleep behind TransferClock, through one shared
 * object.
 */
#include "TransferClock.h"

#include <chrono>
#include <thread>

namespace {

class SystemTransferClock : public TransferClock {
public:
    qint64 NowMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepMs(qint64 i_ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(i_ms)); }
};

} // namespace

TransferClock& TransferClock::System()
{
    // Built on the first call; C++11 makes that initialization thread-safe.
    static SystemTransferClock clock;
    return clock;
}
