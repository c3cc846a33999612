#include "TailWorker.h"

#include "SpaceTail.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace brakvel
{
TailWorker::~TailWorker()
{
    {
        const std::lock_guard<std::mutex> lock (sleepMutex);
        stopping = true;
        woken = true;
    }
    sleeper.notify_one();

    if (thread.joinable())
        thread.join();
}

void TailWorker::add (SpaceTail& tail)
{
    {
        const std::lock_guard<std::mutex> lock (tailsMutex);
        tails.push_back (&tail);

        if (! thread.joinable())
            thread = std::thread ([this]
                                  { run(); });
    }

    // a new tail may be fed at once: look at it now rather than after an idle sleep
    {
        const std::lock_guard<std::mutex> lock (sleepMutex);
        woken = true;
    }
    sleeper.notify_one();
}

void TailWorker::remove (SpaceTail& tail)
{
    // waits for a pass that may be computing this tail
    const std::lock_guard<std::mutex> lock (tailsMutex);
    tails.erase (std::remove (tails.begin(), tails.end(), &tail), tails.end());
}

namespace
{
std::atomic<bool> allStalled { false };
}

void TailWorker::stallAllForTests (bool stalled) noexcept
{
    allStalled = stalled;
}

void TailWorker::wake()
{
    {
        const std::lock_guard<std::mutex> lock (sleepMutex);
        woken = true;
    }
    sleeper.notify_one();
}

bool TailWorker::askForWakeUps()
{
    const std::lock_guard<std::mutex> lock (tailsMutex);
    bool sleep = true;

    for (auto* tail : tails)
        sleep = tail->wakeWorkerAtNextChunk() && sleep;

    return sleep;
}

std::chrono::nanoseconds TailWorker::pass()
{
    std::chrono::nanoseconds sleep = longestSleep;
    bool anyFed = false, anyComputed = false;
    const bool offline = nonRealtime.load();

    if (allStalled.load())
    {
        // a chunk left claimed would hold up an audio thread rendering offline
        const std::lock_guard<std::mutex> lock (tailsMutex);

        for (auto* tail : tails)
            tail->dropSteps();
    }
    else
    {
        const std::lock_guard<std::mutex> lock (tailsMutex);

        for (auto* tail : tails)
        {
            anyComputed = (offline ? tail->stepAhead() : tail->computeAhead()) || anyComputed;

            // a tail that received no audio since the last pass tells nothing
            // about when its next chunk will be due
            if (tail->takeFed())
            {
                anyFed = true;
                sleep = std::min (sleep, tail->timeUntilNextChunk());
            }
        }
    }

    // a bounce: straight on while there is work, else until the input for the
    // next chunk arrives; the longest sleep only bounds a bounce that stopped
    if (offline)
        return anyComputed || ! askForWakeUps() ? std::chrono::nanoseconds (0) : std::chrono::nanoseconds (longestSleep);

    if (anyFed)
        idleSleep = sleep;
    else // nothing arrives: look in less and less often
        sleep = idleSleep = std::min<std::chrono::nanoseconds> (2 * idleSleep, longestSleep);

    return std::max<std::chrono::nanoseconds> (sleep, shortestSleep);
}

void TailWorker::run()
{
    // as on the audio thread, so either computes a chunk to the same bits
    const juce::ScopedNoDenormals noDenormals;

    while (! stopping.load())
    {
        wakeUps.fetch_add (1);
        const auto sleep = pass();

        if (sleep <= std::chrono::nanoseconds (0))
            continue;

        std::unique_lock<std::mutex> lock (sleepMutex);
        sleeper.wait_for (lock, sleep, [this]
                          { return woken; });
        woken = false;
    }
}
} // namespace brakvel
