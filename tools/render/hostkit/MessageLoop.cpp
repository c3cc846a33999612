#include "MessageLoop.h"

#include <juce_events/juce_events.h>

// The framework's modules are compiled with JUCE_MODAL_LOOPS_PERMITTED=0, as
// the plug-in has them, so MessageManager::runDispatchLoopUntil does not exist.
// The framework's own Linux plug-in message thread pumps through this function.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace brakvel::host
{
namespace
{
// Dispatches what arrives for a while; sleeps briefly whenever nothing is pending.
void dispatchMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}
} // namespace

void runMessageLoopUntil (const std::function<bool()>& finished, const std::function<void()>& onTurn, int sliceMilliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    while (! finished())
    {
        dispatchMessagesFor (sliceMilliseconds);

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
