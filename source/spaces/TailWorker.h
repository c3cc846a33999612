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
// of time. In real time the audio thread never wakes it and never touches a
// lock of its own: the worker sleeps until the next chunk of some tail will
// have all its input, reckoned from how far the audio has come and the sample
// rate. While no tail receives audio (the host is not processing), it looks in
// rarely, so an idle instance costs next to nothing; a chunk that falls due
// before it looks in again is computed by the audio thread, which always fills
// in what the worker has not delivered.
//
// Offline (a bounce) the audio arrives far faster than the sample rate says,
// and the audio thread may wait: the worker goes from pass to pass while it
// finds chunks to compute, and otherwise sleeps until the audio thread, having
// written the input the next chunk needs, wakes it. Tails register when their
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

    // Offline bounces: the worker is woken by the input rather than by the
    // clock. Any thread, the audio thread included (an atomic store, no wake-up).
    void setNonRealtime (bool isNonRealtime) noexcept { nonRealtime.store (isNonRealtime); }
    bool isNonRealtime() const noexcept { return nonRealtime.load(); }

    // Offline only (it takes a lock): ends the worker's sleep now.
    void wake();

    // For tests and measurements: how often the thread has woken up so far.
    juce::int64 getWakeUps() const noexcept { return wakeUps.load(); }

    // For tests and measurements: every worker in the process stops computing
    // (it goes on waking up), as a worker the system has descheduled would.
    static void stallAllForTests (bool stalled) noexcept;

private:
    void run();
    // One pass over the tails; returns how long to sleep after it (zero: none).
    std::chrono::nanoseconds pass();
    // Offline, after a pass that found nothing to compute: asks every tail for a
    // wake-up at its next chunk; false when one has its input already.
    bool askForWakeUps();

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
