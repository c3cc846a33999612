#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brakvel
{
class SpaceTail;

// The one thread that computes the late part of every engine's response ahead
// of time. It polls with a short sleep, so the audio thread never wakes it and
// never touches a lock of its own. Tails register when their engine is built
// and leave when it is destroyed (never on the audio thread by design).
class TailWorker
{
public:
    TailWorker() = default;
    ~TailWorker();

    void add (SpaceTail& tail);
    void remove (SpaceTail& tail);

    // Offline bounces: the audio thread computes every tail itself, so the
    // worker stands aside and costs nothing.
    void setNonRealtime (bool isNonRealtime) noexcept { nonRealtime.store (isNonRealtime); }

private:
    void run();

    std::mutex tailsMutex;
    std::vector<SpaceTail*> tails;
    std::thread thread;
    std::atomic<bool> stopping { false }, nonRealtime { false };
};
} // namespace brakvel
