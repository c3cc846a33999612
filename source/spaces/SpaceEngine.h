#pragma once

#include "HeadConvolution.h"
#include "SpaceTail.h"

#include <functional>
#include <memory>
#include <mutex>

namespace brakvel
{
class TailWorker;

// Watches every engine build and destruction in the process, on the thread
// that does it: how tests learn which thread built or destroyed an engine, and
// how they make a build fail as exhausted memory would (buildStarting throws).
// None is installed in the plug-in.
class EngineLifeObserver
{
public:
    virtual ~EngineLifeObserver() = default;
    virtual void buildStarting (int spaceIndex) = 0;
    virtual void engineDestroyed (int spaceIndex) = 0;

    // Installs an observer (nullptr removes it). The caller keeps it alive
    // until it is removed, and installs none while engines are being built.
    static void install (EngineLifeObserver* observer) noexcept;
};

// One convolution engine with the response of one space, ready to run: it
// convolves with that response from its very first sample, with no latency.
// The head of the response is convolved on the audio thread (HeadConvolution);
// the rest, when the response is longer, in a tail that the factory's worker
// computes ahead of time (see SpaceTail).
class SpaceEngine
{
public:
    SpaceEngine (int spaceIndex, int responseLength, juce::uint64 serial);
    ~SpaceEngine();

    void process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept;

    int getSpaceIndex() const noexcept { return spaceIndex; }
    int getResponseLength() const noexcept { return responseLength; }

    // Builds are numbered in the order their requests were taken; an engine never
    // replaces one from a later request.
    juce::uint64 getSerial() const noexcept { return serial; }

    const SpaceTail* getTail() const noexcept { return tail.get(); }

    // Whether the audio thread installs it at once rather than with the
    // crossfade (a restored state's space). Set by whoever parks it, before it
    // is handed over.
    void setSwitchesAtOnce (bool atOnce) noexcept { switchesAtOnceFlag = atOnce; }
    bool switchesAtOnce() const noexcept { return switchesAtOnceFlag; }

    // Warm starts. `recent` is the input of the engines in use, as the audio
    // thread records it (its positions count from the preparation).
    //
    // Before the engine is handed to the audio thread (by whoever built it; on
    // the audio thread itself offline): makes the engine's output from here on
    // include the reverb of the input before position `to`, as far back as its
    // response reaches (or, when primed before, from where the last priming
    // ended), but not before `oldest`, so that it joins in as if it had been
    // playing all along. The caller makes sure that input from `oldest` on is
    // still in `recent`.
    void prime (const InputHistory& recent, juce::int64 oldest, juce::int64 to) noexcept;

    // Audio thread, at pick-up: takes the input recorded since the priming
    // (the most recent `limit` samples of it at most: older ones are skipped,
    // and heard as if the rest followed on at once). Nothing for an engine
    // never primed. Allocates nothing.
    void catchUp (const InputHistory& recent, juce::int64 limit) noexcept;

    // The position of `recent` the engine has heard up to; -1 when never primed.
    juce::int64 getPrimedPosition() const noexcept { return primedPosition; }

    // The response's spectra, which the engine may share with others.
    std::shared_ptr<const ResponseSpectra> getSpectra() const noexcept { return spectra; }

private:
    friend class EngineFactory;

    // The first position in [from, to) where the recent input is not silent (`to` if none).
    juce::int64 skipSilence (const InputHistory& recent, juce::int64 from, juce::int64 to) noexcept;

    std::shared_ptr<ResponseSpectra> spectra;
    std::unique_ptr<HeadConvolution> head;
    std::unique_ptr<SpaceTail> tail;
    // the warm start's: input pieces read from the recent input, and the
    // head's output for them, which nobody hears
    juce::AudioBuffer<float> primeInput, primeOutput;
    juce::int64 primedPosition = -1;
    const int spaceIndex;
    const int responseLength;
    const juce::uint64 serial;
    bool switchesAtOnceFlag = false;
};

// Scales a response exactly as the framework's Normalise::yes does (the first
// two channels; 0.125 over the root of the largest channel energy), so that the
// head and the tail share one gain.
void normaliseLikeFramework (juce::AudioBuffer<float>& response);

// Builds engines. All engines share one tail worker, so no engine starts or
// stops a thread of its own; builds are serialised. Engines built from the
// catalogue share their response's spectra with every other engine in the
// process of the same space, length, rate and block size (the first one
// decodes and transforms; the others only allocate their own slots). Never used on a real-time
// audio thread, except setNonRealtime. Outlives every engine it builds.
class EngineFactory
{
public:
    EngineFactory();
    ~EngineFactory();

    std::unique_ptr<SpaceEngine> build (int spaceIndex,
                                        float lengthFraction,
                                        const juce::dsp::ProcessSpec& spec,
                                        juce::uint64 serial);

    // Same, from a response already decoded, cut and normalised.
    std::unique_ptr<SpaceEngine> build (juce::AudioBuffer<float>&& response,
                                        int spaceIndex,
                                        const juce::dsp::ProcessSpec& spec,
                                        juce::uint64 serial);

    // Same, for a response from outside the catalogue: `content` tells its
    // responses apart (equal contents share their spectra like the spaces do),
    // and `prepare` makes it (decoded, cut and normalised) when no engine of the
    // same content, space, length, rate and block size shares one.
    std::unique_ptr<SpaceEngine> build (int spaceIndex,
                                        juce::uint64 content,
                                        float lengthFraction,
                                        const std::function<juce::AudioBuffer<float>()>& prepare,
                                        const juce::dsp::ProcessSpec& spec,
                                        juce::uint64 serial);

    // Any thread, the audio thread included: when the host renders offline, the
    // worker is woken by the input instead of the clock and the audio thread
    // waits for a chunk the worker is computing; whoever computes a chunk, it
    // comes out to the same bits, so a bounce never depends on how the worker
    // was scheduled.
    void setNonRealtime (bool isNonRealtime) noexcept;

    // For tests and measurements: how often the tail worker has woken up.
    juce::int64 getWorkerWakeUps() const noexcept;

    // For measurements: the first partition of the tail (0 = chosen from the block size).
    void setFirstPartition (int samples) noexcept { firstPartition = samples; }

private:
    // The spectra of a response: decoded, cut and normalised, near part computed.
    std::shared_ptr<ResponseSpectra> makeSpectra (juce::AudioBuffer<float>&& response, const juce::dsp::ProcessSpec& spec);
    std::unique_ptr<SpaceEngine> assemble (std::shared_ptr<ResponseSpectra> spectra, int spaceIndex,
                                           const juce::dsp::ProcessSpec& spec, juce::uint64 serial);

    std::shared_ptr<TailWorker> worker;
    std::mutex buildMutex;
    int firstPartition = 0;
};
} // namespace brakvel
