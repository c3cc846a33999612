#pragma once

#include "SpaceEngine.h"

#include <array>

namespace brakvel
{
// Engines that the audio thread lets go of wait here until the message thread
// destroys them: an engine's destructor frees megabytes and waits for the tail
// worker to let go of its tail, which has no place on the audio thread.
// One producer (the audio thread), one consumer (the message thread).
class RetiredEngines
{
public:
    ~RetiredEngines();

    // Audio thread. Takes the engine when there is room; leaves it with the caller otherwise.
    bool tryPush (std::unique_ptr<SpaceEngine>& engine) noexcept;

    // Message thread (or any thread while the audio thread is stopped).
    void drain();

    int getNumWaiting() const noexcept { return fifo.getNumReady(); }

private:
    static constexpr int capacity = 64;
    juce::AbstractFifo fifo { capacity };
    std::array<SpaceEngine*, capacity> engines {};
};
} // namespace brakvel
