#pragma once

#include "SpaceEngine.h"

#include <array>
#include <mutex>
#include <vector>

namespace brakvel
{
// Engines that the audio thread lets go of wait here until the message thread
// destroys them: an engine's destructor frees megabytes and waits for the tail
// worker to let go of its tail, which has no place on the audio thread.
// One producer (the audio thread), one consumer (the message thread).
// When the queue is full the audio thread keeps what it would retire (an
// engine stays in its slot, a parked one stays parked) until the message
// thread has come round; offline, where there is no deadline, it queues
// without bound instead, so a bounce never waits for the message thread.
class RetiredEngines
{
public:
    ~RetiredEngines();

    // Audio thread. Takes the engine when there is room; leaves it with the caller otherwise.
    bool tryPush (std::unique_ptr<SpaceEngine>& engine) noexcept;

    // Audio thread: whether the next tryPush will take its engine.
    bool hasRoom() const noexcept { return fifo.getFreeSpace() > 0; }

    // Audio thread, offline only (allocates and locks): takes the engine in any case.
    void push (std::unique_ptr<SpaceEngine> engine);

    // Message thread (or any thread while the audio thread is stopped).
    void drain();

    int getNumWaiting() const noexcept;

private:
    static constexpr int capacity = 64;
    juce::AbstractFifo fifo { capacity };
    std::array<SpaceEngine*, capacity> engines {};

    mutable std::mutex overflowMutex;
    std::vector<std::unique_ptr<SpaceEngine>> overflow;
};
} // namespace brakvel
