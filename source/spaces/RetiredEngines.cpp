/*
 * Carries retired engines from the audio thread to the thread that frees them. Ownership goes into
 * a ring slot as a raw pointer and comes back into a unique_ptr in drain, which destroys the
 * engine; the destructor drains whatever is left.
 */
#include "RetiredEngines.h"

namespace brakvel
{
RetiredEngines::~RetiredEngines()
{
    drain();
}

bool RetiredEngines::tryPush (std::unique_ptr<SpaceEngine>& engine) noexcept
{
    if (engine == nullptr)
        return true;

    if (fifo.getFreeSpace() < 1)
        return false;

    // The slot is published when the scope ends, after the pointer is in it.
    const auto scope = fifo.write (1);
    engines[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = engine.release();
    return true;
}

void RetiredEngines::push (std::unique_ptr<SpaceEngine> engine)
{
    if (tryPush (engine))
        return;

    const std::lock_guard<std::mutex> lock (overflowMutex);
    overflow.push_back (std::move (engine));
}

int RetiredEngines::getNumWaiting() const noexcept
{
    const std::lock_guard<std::mutex> lock (overflowMutex);
    return fifo.getNumReady() + (int) overflow.size();
}

void RetiredEngines::drain()
{
    std::vector<std::unique_ptr<SpaceEngine>> overflowing;
    {
        // Swapped out under the lock but destroyed after it, so push never waits for an engine's
        // destructor.
        const std::lock_guard<std::mutex> lock (overflowMutex);
        overflowing.swap (overflow);
    }
    overflowing.clear();

    const auto scope = fifo.read (fifo.getNumReady());
    scope.forEach ([this] (int index)
                   {
                       std::unique_ptr<SpaceEngine> (engines[(size_t) index]).reset();
                       engines[(size_t) index] = nullptr; });
}
} // namespace brakvel
