#pragma once

#include "RetiredEngines.h"
#include "SpaceEngine.h"

namespace brakvel
{
// The two engine slots, the crossfade between the current and the retired
// engine, and the engine parked by the loader for the audio thread.
// Everything here is guarded by convLock, except where a method says that the
// host is not processing (preparation and release).
class EngineSlots
{
public:
    using EnginePtr = std::unique_ptr<SpaceEngine>;

    // --- preparation and release: the host processes no block meanwhile ---
    void setSpec (const juce::dsp::ProcessSpec& newSpec);
    // Destroys both slots (not the parked engine).
    void clearSlots();
    // Slot 0 = engine, at full weight, nothing retired.
    void installAtRest (EnginePtr engine);
    // Destroys the slots and the parked engine.
    void clearAll();

    // --- any thread ---
    // The spec that builds must use (a copy taken under the lock).
    juce::dsp::ProcessSpec currentSpec() const noexcept;

    // Installs an engine as the current one: immediately, or with a 20 ms
    // crossfade from the current one. Returns what must be destroyed by the
    // caller once the lock is released: the engine displaced from the other
    // slot, or the new engine itself when it is older than the one in use.
    EnginePtr swapInNewConv (EnginePtr engine, bool immediate, double sampleRate) noexcept;

    // Loader: parks an engine for the audio thread; returns the one it displaced.
    EnginePtr park (EnginePtr engine) noexcept;

    // --- audio thread ---
    // The audio thread never waits for convLock in real time: if another
    // thread holds it for longer than a short spin (that thread was
    // descheduled inside), these leave their work to the next block and
    // process() leaves the block's reverb silent. Offline they wait.
    void setNonRealtime (bool isNonRealtime) noexcept { nonRealtime.store (isNonRealtime); }

    // Raises the maximum block size and re-prepares every engine (which takes
    // any block length as it is: nothing is allocated).
    void guardBlockSize (int numSamples);
    // The parked engine, if any.
    EnginePtr takeParked() noexcept;
    // Takes the parked engine, if any, and swaps it in with a crossfade, under
    // one hold of the lock. Returns what swapInNewConv returns.
    EnginePtr pickUpParked (double sampleRate) noexcept;
    // Convolves input into wet (crossfaded with the retired engine while a fade
    // runs). retiredWet is scratch of the same shape. A finished retired engine
    // is handed to `retired`. Both wet buffers must be silent on entry.
    void process (const juce::AudioBuffer<float>& input,
                  juce::AudioBuffer<float>& wet,
                  juce::AudioBuffer<float>& retiredWet,
                  int numSamples,
                  RetiredEngines& retired) noexcept;

    // For the tail length and tests.
    int getActiveResponseLength() const noexcept { return activeResponseLength.load(); }

    // For tests: blocks whose reverb was left silent because the lock was held
    // elsewhere, and the lock itself, to hold it from a test's thread.
    juce::int64 getBlocksSkipped() const noexcept { return blocksSkipped.load(); }
    const juce::SpinLock& getLockForTests() const noexcept { return convLock; }

    struct Snapshot
    {
        bool hasCurrent, hasRetired, hasParked;
        int currentSpace, retiredSpace, activeSlot, xfadeCountdown, xfadeSteps;
        float xfadeGain, xfadeStep;
    };
    Snapshot snapshot() const noexcept;

private:
    void setActiveLength (const EnginePtr& engine) noexcept;
    EnginePtr swapLocked (EnginePtr engine, bool immediate, double sampleRate) noexcept;

    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };
    EnginePtr convSlots[2];
    std::atomic<int> activeSlot { 0 };
    float xfadeGain = 0.0f;
    int xfadeCountdown = 0;
    float xfadeStep = 0.0f;
    int xfadeSteps = 0;
    juce::uint64 installedSerial = 0;
    std::atomic<bool> pendingConvReady { false };
    EnginePtr pendingConv;
    mutable juce::SpinLock convLock;
    std::atomic<int> activeResponseLength { 0 };
    std::atomic<bool> nonRealtime { false };
    std::atomic<juce::int64> blocksSkipped { 0 };
};
} // namespace brakvel
