/*
 * Hands engines from the threads that build them to the audio thread and crossfades from the old
 * engine to the new. An engine goes through park into one atomic pointer; pickUpParked takes it
 * out, and swapLocked puts it in the idle slot and makes that slot active. While the fade counts
 * down, process runs both engines; afterwards it offers the old one to `retired`. Serials settle
 * the order of requests: an engine older than the latest one parked or installed is returned to
 * the caller instead of being used.
 */
#include "EngineSlots.h"

namespace brakvel
{
namespace
{
std::atomic<EngineSlots::HandOverPause> handOverPause { nullptr };

void pauseForTests() noexcept
{
    if (auto pause = handOverPause.load (std::memory_order_relaxed))
        pause();
}
} // namespace

void EngineSlots::setHandOverPauseForTests (HandOverPause pause) noexcept
{
    handOverPause = pause;
}

EngineSlots::~EngineSlots()
{
    // The parked engine is held by a raw atomic pointer, so without this call it would leak.
    clearAll();
}

void EngineSlots::setSpec (const juce::dsp::ProcessSpec& newSpec)
{
    const std::lock_guard<std::mutex> lock (specMutex); // builds on other threads read it
    spec = newSpec;
}

juce::dsp::ProcessSpec EngineSlots::currentSpec() const
{
    const std::lock_guard<std::mutex> lock (specMutex);
    // Runs with the mutex held, so a setSpec on another thread waits until the pause ends.
    pauseForTests();
    return spec;
}

void EngineSlots::installAtRest (EnginePtr engine)
{
    // The old engines move into locals, so they are destroyed only on return, after the new state
    // is in place.
    EnginePtr first = std::move (convSlots[0]);
    EnginePtr second = std::move (convSlots[1]);

    if (engine != nullptr)
    {
        installedSerial = juce::jmax (installedSerial, engine->getSerial());

        // Raises parkedSerial too, so that park refuses a build older than this engine. A failed
        // exchange reloads `latest`, and the loop ends early if another thread has already stored
        // a higher serial.
        auto latest = parkedSerial.load();
        while (latest < installedSerial && ! parkedSerial.compare_exchange_weak (latest, installedSerial))
        {
        }
    }

    // Reads the engine, so it must come before the move that empties the pointer.
    setActiveLength (engine);
    convSlots[0] = std::move (engine);
    activeSlot = 0;
    xfadeSteps = 0;
    xfadeGain = 1.0f;
    xfadeCountdown = 0;
}

void EngineSlots::clearAll()
{
    EnginePtr first = std::move (convSlots[0]);
    EnginePtr second = std::move (convSlots[1]);
    // Wrapping the raw pointer makes this function its owner. The serials are kept: after a clear,
    // a build older than the last request is still refused.
    EnginePtr parked (pendingConv.exchange (nullptr));
    activeResponseLength = 0;
}

void EngineSlots::setActiveLength (const EnginePtr& engine) noexcept
{
    activeResponseLength = engine != nullptr ? engine->getResponseLength() : 0;
}

EngineSlots::EnginePtr EngineSlots::park (EnginePtr engine, bool immediate) noexcept
{
    if (engine == nullptr)
        return {};

    // Copied now because the engine may no longer be read once it has been exchanged into
    // pendingConv.
    auto serial = engine->getSerial();

    // an older request that finishes late never displaces a later one
    auto latest = parkedSerial.load();
    do
    {
        // With 7 as the latest serial, a 5 goes straight back to the caller, while an 8 is stored
        // and goes on. Equal serials pass.
        if (serial < latest)
            return engine;
    } while (! parkedSerial.compare_exchange_weak (latest, serial));

    // Must precede the exchange: from then on the audio thread may own the engine. The exchange's
    // release order makes this flag visible to it.
    engine->setSwitchesAtOnce (immediate);

    pauseForTests();
    EnginePtr displaced (pendingConv.exchange (engine.release(), std::memory_order_acq_rel));
    pauseForTests();

    // Two threads parking at once may exchange out of order: the later request
    // goes back in, and whatever it displaces in turn is older.
    while (displaced != nullptr && displaced->getSerial() > serial)
    {
        // Example: 5 and 6 both pass the check above, 6 is exchanged first, and the thread with 5
        // gets 6 back. It puts 6 in again and receives 5, or null if the audio thread has taken
        // it, which ends the loop.
        serial = displaced->getSerial();
        displaced.reset (pendingConv.exchange (displaced.release(), std::memory_order_acq_rel));
    }

    return displaced;
}

EngineSlots::EnginePtr EngineSlots::swapInNewConv (EnginePtr engine, bool immediate, double sampleRate) noexcept
{
    if (engine == nullptr)
        return {};

    return swapLocked (std::move (engine), immediate, sampleRate);
}

EngineSlots::EnginePtr EngineSlots::swapLocked (EnginePtr engine, bool immediate, double sampleRate) noexcept
{
    // Takes no lock and dereferences the engine unchecked: callers pass a non-null engine and have
    // the slots to themselves.
    if (engine->getSerial() < installedSerial)
        return engine; // a newer request is already in use

    installedSerial = engine->getSerial();

    const int a = activeSlot.load();
    const int b = 1 - a;
    const bool hasCurrent = convSlots[a] != nullptr;

    // Moved out rather than overwritten, since assigning over it would destroy that engine here,
    // on the audio thread.
    EnginePtr displaced = std::move (convSlots[b]);
    setActiveLength (engine);
    convSlots[b] = std::move (engine);

    const double fadeSeconds = (immediate || ! hasCurrent) ? atOnceFadeSamples / sampleRate : crossfadeSeconds;
    // At 48000 Hz the crossfade takes 48000 * 0.02 = 960 steps.
    xfadeSteps = (int) std::floor (sampleRate * fadeSeconds);

    if (! hasCurrent || immediate || xfadeSteps <= 0)
    {
        // With no countdown, process plays the new engine alone and offers the previous one to
        // `retired` on its next call.
        xfadeGain = 1.0f;
        xfadeCountdown = 0;
    }
    else
    {
        xfadeGain = 0.0f;
        xfadeCountdown = xfadeSteps;
        xfadeStep = 1.0f / (float) xfadeSteps;
    }

    // The previous engine stays where it is: flipping the index alone turns it into the retired
    // one.
    activeSlot = b;
    return displaced;
}

EngineSlots::EnginePtr EngineSlots::pickUpParked (double sampleRate, const InputHistory* recentInput, juce::int64 catchUpLimit) noexcept
{
    // A cheap look first, so that a block with nothing parked skips the exchange.
    if (pendingConv.load (std::memory_order_relaxed) == nullptr)
        return {};

    EnginePtr engine (pendingConv.exchange (nullptr, std::memory_order_acq_rel));

    if (engine == nullptr)
        return {};

    const bool immediate = engine->switchesAtOnce();

    if (isFading() && ! immediate)
    {
        // back to the parked place for a later block; if a newer engine was
        // parked meanwhile, that one waits instead and this one is let go of
        SpaceEngine* empty = nullptr;
        // On success the atomic owns the engine again and release() makes the returned pointer
        // null; on failure the caller receives the engine to destroy.
        if (pendingConv.compare_exchange_strong (empty, engine.get(), std::memory_order_acq_rel))
            engine.release();
        return engine;
    }

    if (recentInput != nullptr)
        engine->catchUp (*recentInput, catchUpLimit);

    return swapLocked (std::move (engine), immediate, sampleRate);
}

void EngineSlots::process (const juce::AudioBuffer<float>& input,
                           juce::AudioBuffer<float>& wet,
                           juce::AudioBuffer<float>& retiredWet,
                           int numSamples,
                           RetiredEngines& retired) noexcept
{
    const int a = activeSlot.load();
    auto& current = convSlots[a];
    auto& retiredSlot = convSlots[1 - a];
    const int countdownAtStart = xfadeCountdown;

    const auto numChannels = (size_t) juce::jmin (input.getNumChannels(), wet.getNumChannels(), retiredWet.getNumChannels());
    const juce::dsp::AudioBlock<const float> in (input.getArrayOfReadPointers(), numChannels, (size_t) numSamples);
    juce::dsp::AudioBlock<float> wetBlock (wet.getArrayOfWritePointers(), numChannels, (size_t) numSamples);
    juce::dsp::AudioBlock<float> retiredBlock (retiredWet.getArrayOfWritePointers(), numChannels, (size_t) numSamples);

    if (current != nullptr)
        current->process (in, wetBlock);

    if (retiredSlot != nullptr)
    {
        if (countdownAtStart > 0)
        {
            // A fade that ends inside this block still needs the old engine for its remaining
            // steps, so it is retired in a later call.
            retiredSlot->process (in, retiredBlock);

            float* newSides[2] = { wetBlock.getChannelPointer (0), numChannels > 1 ? wetBlock.getChannelPointer (1) : nullptr };
            const float* oldSides[2] = { retiredBlock.getChannelPointer (0), numChannels > 1 ? retiredBlock.getChannelPointer (1) : nullptr };
            const size_t sides = juce::jmin (numChannels, (size_t) 2);

            for (int i = 0; i < numSamples; ++i)
            {
                float weight;

                if (xfadeCountdown < 1)
                {
                    weight = 1.0f;
                }
                else
                {
                    // With 4 steps the weights are 0.25, 0.5, 0.75 and 1. The last is set
                    // outright, so rounding in the additions can't leave the gain just off 1.
                    if (--xfadeCountdown == 0)
                        xfadeGain = 1.0f;
                    else
                        xfadeGain += xfadeStep;

                    weight = xfadeGain;
                }

                for (size_t side = 0; side < sides; ++side)
                    newSides[side][i] = newSides[side][i] * weight + oldSides[side][i] * (1.0f - weight);
            }
        }
        else
        {
            // the fade ended in an earlier block: the retired engine no longer
            // runs, and leaves the audio thread (it is destroyed elsewhere)
            retired.tryPush (retiredSlot);
        }
    }
}

EngineSlots::Snapshot EngineSlots::snapshot() const noexcept
{
    // The parked engine is only compared with null, never dereferenced, as another thread may
    // displace and destroy it meanwhile. An empty slot reports space -1.
    const int a = activeSlot.load();
    return { convSlots[a] != nullptr,
             convSlots[1 - a] != nullptr,
             pendingConv.load() != nullptr,
             convSlots[a] != nullptr ? convSlots[a]->getSpaceIndex() : -1,
             convSlots[1 - a] != nullptr ? convSlots[1 - a]->getSpaceIndex() : -1,
             a,
             xfadeCountdown,
             xfadeSteps,
             xfadeGain,
             xfadeStep };
}
} // namespace brakvel
