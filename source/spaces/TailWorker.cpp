#include "TailWorker.h"

#include "SpaceTail.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>

namespace brakvel
{
TailWorker::~TailWorker()
{
    stopping = true;

    if (thread.joinable())
        thread.join();
}

void TailWorker::add (SpaceTail& tail)
{
    const std::lock_guard<std::mutex> lock (tailsMutex);
    tails.push_back (&tail);

    if (! thread.joinable())
        thread = std::thread ([this] { run(); });
}

void TailWorker::remove (SpaceTail& tail)
{
    // waits for a pass that may be computing this tail
    const std::lock_guard<std::mutex> lock (tailsMutex);
    tails.erase (std::remove (tails.begin(), tails.end(), &tail), tails.end());
}

void TailWorker::run()
{
    // The smallest lead a chunk has is about 1,000 samples (21 ms at 48 kHz):
    // a pass every half millisecond keeps well inside it.
    constexpr auto idlePause = std::chrono::microseconds (500);
    // as on the audio thread, so either computes a chunk to the same bits
    const juce::ScopedNoDenormals noDenormals;

    while (! stopping.load())
    {
        bool didWork = false;

        if (! nonRealtime.load())
        {
            const std::lock_guard<std::mutex> lock (tailsMutex);

            for (auto* tail : tails)
                didWork = tail->computeAhead() || didWork;
        }

        if (! didWork)
            std::this_thread::sleep_for (idlePause);
    }
}
} // namespace brakvel
