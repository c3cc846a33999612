#pragma once

#include "spaces/SpaceEngine.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace brakvel::test
{
// Records which thread built and which destroyed every engine while it is
// installed, can make builds fail as exhausted memory would, and can keep the
// builds of one space in flight for a while. Install one
// before any build it should see, and remove it (destroy it) only when no
// build runs.
class EngineWatch : public EngineLifeObserver
{
public:
    EngineWatch() { EngineLifeObserver::install (this); }
    ~EngineWatch() override { EngineLifeObserver::install (nullptr); }

    void buildStarting (int spaceIndex) override
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            builders.push_back (std::this_thread::get_id());
        }

        if (failBuilds.load())
            throw std::bad_alloc();

        if (spaceIndex == holdBuildsOf.load())
        {
            buildHeld = true;
            std::this_thread::sleep_for (holdFor);
        }
    }

    void engineDestroyed (int) override
    {
        if (isAudioThread())
            ++destroyedOnAudioThreads;

        const std::lock_guard<std::mutex> lock (mutex);
        destroyers.push_back (std::this_thread::get_id());
    }

    // Marks the calling thread as one that runs processBlock (thread IDs are
    // reused once a thread ends; this mark dies with its thread).
    static void markThisAnAudioThread() { isAudioThread() = true; }
    int destructionsOnAudioThreads() const { return destroyedOnAudioThreads.load(); }

    int buildsOn (std::thread::id thread) const { return count (builders, thread); }
    int destructionsOn (std::thread::id thread) const { return count (destroyers, thread); }

    int builds() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int) builders.size();
    }

    int destructions() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int) destroyers.size();
    }

    std::atomic<bool> failBuilds { false };

    // A build of this space stays in flight for holdFor before it starts its
    // work; buildHeld says one has reached the hold.
    std::atomic<int> holdBuildsOf { -1 };
    std::atomic<bool> buildHeld { false };
    static constexpr std::chrono::milliseconds holdFor { 300 };

private:
    int count (const std::vector<std::thread::id>& threads, std::thread::id thread) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        int n = 0;
        for (const auto& id : threads)
            n += id == thread ? 1 : 0;
        return n;
    }

    static bool& isAudioThread()
    {
        thread_local bool mark = false;
        return mark;
    }

    std::atomic<int> destroyedOnAudioThreads { 0 };
    mutable std::mutex mutex;
    std::vector<std::thread::id> builders, destroyers;
};
} // namespace brakvel::test
