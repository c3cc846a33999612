#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

namespace brakvel
{
class SpaceTail;

// The one thread that computes the late part of every engine's response ahead
// of time. The audio thread never wakes it and never touches a lock of its own:
// the worker sleeps until the next chunk of some tail will have all its input,
// reckoned from how far the audio has come and the sample rate. While no tail
// receives audio (the host is not processing, or everything is offline), it
// looks in rarely, so an idle instance costs next to nothing; a chunk that
// falls due before it looks in again is computed by the audio thread, which
// always fills in what the worker has not delivered. Tails register when their
// engine is built and leave when it is destroyed (never on the audio thread by
// design).
class TailWorker
{
public:
    // Bounds of one sleep: the shortest keeps a worker that woke a little early
    // from spinning; the longest is how long a tail that resumes after a pause
    // may wait for the worker (its first stretch's chunks, the cheapest, are
    // computed by the audio thread meanwhile).
    static constexpr auto shortestSleep = std::chrono::microseconds (500);
    static constexpr auto longestSleep = std::chrono::milliseconds (100);

    TailWorker() = default;
    ~TailWorker();

    void add (SpaceTail& tail);
    void remove (SpaceTail& tail);

    // Offline bounces: the audio thread computes every tail itself, so the
    // worker stands aside and costs nothing. Any thread, the audio thread
    // included (an atomic store, no wake-up).
    void setNonRealtime (bool isNonRealtime) noexcept { nonRealtime.store (isNonRealtime); }
    bool isNonRealtime() const noexcept { return nonRealtime.load(); }

    // For tests and measurements: how often the thread has woken up so far.
    juce::int64 getWakeUps() const noexcept { return wakeUps.load(); }

    // For tests and measurements: every worker in the process stops computing
    // (it goes on waking up), as a worker the system has descheduled would.
    static void stallAllForTests (bool stalled) noexcept;

private:
    void run();
    // One pass over the tails; returns how long to sleep after it.
    std::chrono::nanoseconds pass();

    std::mutex tailsMutex;
    std::vector<SpaceTail*> tails;
    std::thread thread;

    std::mutex sleepMutex;
    std::condition_variable sleeper;
    bool woken = false; // guarded by sleepMutex: a tail arrived or the worker is stopping
    std::chrono::nanoseconds idleSleep { shortestSleep };

    std::atomic<bool> stopping { false }, nonRealtime { false };
    std::atomic<juce::int64> wakeUps { 0 };
};
} // namespace brakvel
