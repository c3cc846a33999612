#include "EngineSlots.h"

#include "RealtimeChecks.h"

namespace brakvel
{
using Lock = juce::SpinLock::ScopedLockType;

namespace
{
// How the audio thread enters convLock. Every other holder only moves
// pointers or copies a few values, so the lock is free again within
// nanoseconds, unless its holder was descheduled inside: then the audio
// thread does not wait for it (the framework's lock would yield, a system
// call) but leaves its work with the engines to the next block. Offline,
// where there is no deadline and every bounce must come out the same, it
// waits.
class AudioThreadLock
{
public:
    AudioThreadLock (const juce::SpinLock& lockToTake, bool mayWait) noexcept : lock (lockToTake)
    {
        if (mayWait)
        {
            // offline there is no deadline: waiting here is by design
            BRAKVEL_ALLOCATES_BY_DESIGN;
            lock.enter();
            held = true;
            return;
        }

        constexpr int maximumSpins = 4096; // tens of microseconds
        for (int spin = 0; spin < maximumSpins && ! (held = lock.tryEnter()); ++spin)
            pause();
    }

    ~AudioThreadLock()
    {
        if (held)
            lock.exit();
    }

    explicit operator bool() const noexcept { return held; }

private:
    static void pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
        __asm__ __volatile__("yield");
#endif
    }

    const juce::SpinLock& lock;
    bool held = false;
};
} // namespace

void EngineSlots::setSpec (const juce::dsp::ProcessSpec& newSpec)
{
    const Lock lock (convLock); // builds on other threads read it
    spec = newSpec;
}

juce::dsp::ProcessSpec EngineSlots::currentSpec() const noexcept
{
    const Lock lock (convLock);
    return spec;
}

void EngineSlots::clearSlots()
{
    EnginePtr first, second;
    {
        const Lock lock (convLock);
        first = std::move (convSlots[0]);
        second = std::move (convSlots[1]);
        activeResponseLength = 0;
    }
}

void EngineSlots::installAtRest (EnginePtr engine)
{
    EnginePtr first, second;
    {
        const Lock lock (convLock);
        first = std::move (convSlots[0]);
        second = std::move (convSlots[1]);
        if (engine != nullptr)
            installedSerial = juce::jmax (installedSerial, engine->getSerial());
        setActiveLength (engine);
        convSlots[0] = std::move (engine);
        activeSlot = 0;
        xfadeSteps = 0;
        xfadeGain = 1.0f;
        xfadeCountdown = 0;
    }
}

void EngineSlots::clearAll()
{
    EnginePtr first, second, parked;
    {
        const Lock lock (convLock);
        first = std::move (convSlots[0]);
        second = std::move (convSlots[1]);
        parked = std::move (pendingConv);
        activeResponseLength = 0;
    }
}

void EngineSlots::setActiveLength (const EnginePtr& engine) noexcept
{
    activeResponseLength = engine != nullptr ? engine->getResponseLength() : 0;
}

EngineSlots::EnginePtr EngineSlots::swapInNewConv (EnginePtr engine, bool immediate, double sampleRate) noexcept
{
    if (engine == nullptr)
        return {};

    const Lock lock (convLock);
    return swapLocked (std::move (engine), immediate, sampleRate);
}

EngineSlots::EnginePtr EngineSlots::swapLocked (EnginePtr engine, bool immediate, double sampleRate) noexcept
{
    if (engine->getSerial() < installedSerial)
        return engine; // a newer request is already in use

    installedSerial = engine->getSerial();

    const int a = activeSlot.load();
    const int b = 1 - a;
    const bool hasCurrent = convSlots[a] != nullptr;

    EnginePtr displaced = std::move (convSlots[b]);
    setActiveLength (engine);
    convSlots[b] = std::move (engine);

    const double fadeSeconds = (immediate || ! hasCurrent) ? 1.0 / sampleRate : 0.02;
    xfadeSteps = (int) std::floor (sampleRate * fadeSeconds);

    if (! hasCurrent || immediate || xfadeSteps <= 0)
    {
        xfadeGain = 1.0f;
        xfadeCountdown = 0;
    }
    else
    {
        xfadeGain = 0.0f;
        xfadeCountdown = xfadeSteps;
        xfadeStep = 1.0f / (float) xfadeSteps;
    }

    activeSlot = b;
    return displaced;
}

EngineSlots::EnginePtr EngineSlots::park (EnginePtr engine) noexcept
{
    const Lock lock (convLock);
    auto displaced = std::move (pendingConv);
    pendingConv = std::move (engine);
    pendingConvReady = true;
    return displaced;
}

EngineSlots::EnginePtr EngineSlots::takeParked() noexcept
{
    if (! pendingConvReady.load())
        return {};

    const AudioThreadLock lock (convLock, nonRealtime.load());
    if (! lock)
        return {}; // still parked: the next block takes it

    pendingConvReady = false;
    return std::move (pendingConv);
}

EngineSlots::EnginePtr EngineSlots::pickUpParked (double sampleRate) noexcept
{
    if (! pendingConvReady.load())
        return {};

    const AudioThreadLock lock (convLock, nonRealtime.load());
    if (! lock || pendingConv == nullptr)
        return {};

    pendingConvReady = false;
    return swapLocked (std::move (pendingConv), false, sampleRate);
}

void EngineSlots::guardBlockSize (int numSamples)
{
    const AudioThreadLock lock (convLock, nonRealtime.load());

    // without the lock the next block raises the size: the engines take this one as it is
    if (! lock || numSamples <= (int) spec.maximumBlockSize)
        return;

    // A block longer than prepared: the engines re-prepare here, on the audio
    // thread, because the host gave no chance to do it anywhere else. They take
    // blocks of any length as they are, so this allocates nothing; engines built
    // from now on are laid out for the longer block.
    spec.maximumBlockSize = (juce::uint32) numSamples;

    for (auto* engine : { convSlots[0].get(), convSlots[1].get(), pendingConv.get() })
        if (engine != nullptr)
            engine->prepare (spec);
}

void EngineSlots::process (const juce::AudioBuffer<float>& input,
                           juce::AudioBuffer<float>& wet,
                           juce::AudioBuffer<float>& retiredWet,
                           int numSamples,
                           RetiredEngines& retired) noexcept
{
    const AudioThreadLock lock (convLock, nonRealtime.load());

    // Another thread holds the slots, descheduled: this block's reverb is left
    // silent (the wet buffers are) rather than waiting for it.
    if (! lock)
    {
        ++blocksSkipped;
        return;
    }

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
    const Lock lock (convLock);
    const int a = activeSlot.load();
    return { convSlots[a] != nullptr,
             convSlots[1 - a] != nullptr,
             pendingConv != nullptr,
             convSlots[a] != nullptr ? convSlots[a]->getSpaceIndex() : -1,
             convSlots[1 - a] != nullptr ? convSlots[1 - a]->getSpaceIndex() : -1,
             a,
             xfadeCountdown,
             xfadeSteps,
             xfadeGain,
             xfadeStep };
}
} // namespace brakvel
