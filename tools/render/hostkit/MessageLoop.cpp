/*
 * Turns the JUCE message loop in short slices, so a caller can wait for a condition while messages
 * are still delivered. The condition is tested between slices, so a wait can end about a slice
 * late.
 */
#include "MessageLoop.h"

#include <juce_events/juce_events.h>

namespace brakvel::host
{
void runMessageLoopUntil (const std::function<bool()>& finished, const std::function<void()>& onTurn, int sliceMilliseconds)
{
    auto* messageManager = juce::MessageManager::getInstance();
    jassert (messageManager->isThisTheMessageThread());

    while (! finished())
    {
        messageManager->runDispatchLoopUntil (sliceMilliseconds);

        // onTurn is empty by default, and calling an empty std::function throws.
        if (onTurn)
            onTurn();
    }
}

void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    runMessageLoopUntil ([end]
                         { return juce::Time::getMillisecondCounter() >= end; });
}
} // namespace brakvel::host
