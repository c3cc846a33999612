#pragma once

#include "RetiredEngines.h"
#include "SpaceEngine.h"

#include <mutex>

namespace brakvel
{
// The two engine slots, the crossfade between the current and the retired
// engine, and the engine parked by the loader for the audio thread.
//
// The audio thread owns the slots and the crossfade: nothing else touches them
// while the host processes. Other threads hand engines over through the parked
// place, one atomic exchange, so the audio thread never meets anything taken
// and never leaves a block's reverb out. The spec is guarded by a mutex that
// the audio thread never takes.
class EngineSlots
{
public:
    using EnginePtr = std::unique_ptr<SpaceEngine>;

    // The crossfade from the engine in use to a new one.
    static constexpr double crossfadeSeconds = 0.02;
    // A switch at once, and the first engine after none, fade over one sample:
    // the new engine plays at full weight from its first block.
    static constexpr double atOnceFadeSamples = 1.0;

    EngineSlots() = default;
    ~EngineSlots();

    // --- preparation and release: the host processes no block meanwhile ---
    void setSpec (const juce::dsp::ProcessSpec& newSpec);
    // Slot 0 = engine, at full weight, nothing retired.
    void installAtRest (EnginePtr engine);
    // Destroys the slots and the parked engine.
    void clearAll();

    // --- any thread but the audio thread ---
    // The spec that builds must use.
    juce::dsp::ProcessSpec currentSpec() const;

    // Parks an engine for the audio thread, which takes it at its next block:
    // with the crossfade (crossfadeSeconds), or at once when `immediate`. Returns what must
    // be destroyed by the caller: the engine it displaced (never taken), or the
    // new engine itself when a later request has been parked already.
    EnginePtr park (EnginePtr engine, bool immediate = false) noexcept;

    // --- the audio thread (or any thread while the host processes no block) ---
    // Installs an engine as the current one: immediately, or with the crossfade
    // (crossfadeSeconds) from the current one. Returns what the caller must hand on for
    // destruction: the engine displaced from the other slot, or the new engine
    // itself when it is older than the one in use.
    EnginePtr swapInNewConv (EnginePtr engine, bool immediate, double sampleRate) noexcept;

    // Takes the parked engine, if any, and swaps it in. Returns what
    // swapInNewConv returns. An engine that is to come in with the crossfade
    // waits while a crossfade runs (a swap in the middle of one would drop the
    // engine fading out while it is still heard). With `recentInput`, an engine
    // primed from it first takes the input recorded since (at most
    // `catchUpLimit` samples; see SpaceEngine::catchUp).
    EnginePtr pickUpParked (double sampleRate, const InputHistory* recentInput = nullptr, juce::int64 catchUpLimit = 0) noexcept;

    // Whether a crossfade is running (the audio thread's).
    bool isFading() const noexcept { return xfadeCountdown > 0; }

    // Convolves input into wet (crossfaded with the retired engine while a fade
    // runs). retiredWet is scratch of the same shape. A finished retired engine
    // is handed to `retired`. Both wet buffers must be silent on entry.
    void process (const juce::AudioBuffer<float>& input,
                  juce::AudioBuffer<float>& wet,
                  juce::AudioBuffer<float>& retiredWet,
                  int numSamples,
                  RetiredEngines& retired) noexcept;

    // For the tail length and tests (any thread).
    int getActiveResponseLength() const noexcept { return activeResponseLength.load(); }

    // For tests: called inside every hand-over step of the other threads
    // (before and after the exchange in park, in currentSpec), to stand for a
    // thread descheduled there. nullptr (the default) calls nothing.
    using HandOverPause = void (*)();
    static void setHandOverPauseForTests (HandOverPause pause) noexcept;

    // For tests, on the audio thread or while it is stopped.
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

    mutable std::mutex specMutex;
    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };

    // the audio thread's
    EnginePtr convSlots[2];
    std::atomic<int> activeSlot { 0 };
    float xfadeGain = 0.0f;
    int xfadeCountdown = 0;
    float xfadeStep = 0.0f;
    int xfadeSteps = 0;
    juce::uint64 installedSerial = 0;

    // the hand-over: an engine (owned; it says itself whether it switches at once)
    std::atomic<SpaceEngine*> pendingConv { nullptr };
    // the latest serial ever parked: an older build that finishes late never displaces it
    std::atomic<juce::uint64> parkedSerial { 0 };

    std::atomic<int> activeResponseLength { 0 };
};
} // namespace brakvel
