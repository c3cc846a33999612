#pragma once

#include "TailSegment.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>

namespace brakvel
{
class TailWorker;

// Where an engine splits its response: the head [0, headLength) runs on the
// audio thread in a zero-latency convolution; the rest is cut
// into stretches, each with a partition size at most half its start, that a
// worker computes ahead of time.
struct ResponseLayout
{
    struct Stretch
    {
        int start, end, partition;
    };

    int headLength = 0;
    std::vector<Stretch> stretches;
};

// The layout for a response length and the host's largest block: a head of two
// first partitions, then stretches of fourteen partitions each, every one with
// partitions eight times as long as the one before. The first partition is two
// blocks, at least 256 samples (measured best at 64- and 512-sample blocks: see
// docs/benchmarks.md); `firstPartition` > 0 overrides it.
constexpr int largestPartition = 16384;
// The bounds of the first partition chosen from the block size.
constexpr int smallestFirstPartition = 256;
constexpr int largestFirstPartition = 8192;
// Each stretch's partitions are this many times the previous stretch's.
constexpr int partitionGrowth = 8;
// A stretch ends at this many of its partitions from the start of the response
// (it starts at two: fourteen partitions each).
constexpr int stretchEndInPartitions = 16;
ResponseLayout chooseLayout (int responseLength, int maximumBlock, int firstPartition = 0);

// The late part of one engine's response: its stretches and the input they
// read. The audio thread feeds it and reads it; the worker computes ahead.
class SpaceTail
{
public:
    // The stretches are the spectra's pieces from the second on (the first is the head's).
    SpaceTail (std::shared_ptr<ResponseSpectra> spectra, int maximumBlock, double sampleRate, std::shared_ptr<TailWorker> worker);
    ~SpaceTail();

    // Audio thread: takes a block of input and adds the tail's share of the
    // output for the same samples. In real time it never waits and computes
    // what the worker has not delivered in time. Offline (a bounce) it wakes a
    // worker waiting for this input and waits for a chunk the worker is
    // computing when it needs it; it computes any chunk nobody holds.
    void process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept;

    // Before the audio thread plays this tail (on the thread standing in for
    // it): takes `numSamples` of input that others played, read from `source`
    // from `from` on, in pieces of at most what `scratch` (two channels) holds.
    // Afterwards the output of the input that follows is what it would be had
    // the tail heard that input as it was played: the input spectra its later
    // chunks read are kept and the chunks still to be heard with all their
    // input are computed; nothing else is convolved.
    void prime (const InputHistory& source, juce::int64 from, juce::int64 numSamples, juce::AudioBuffer<float>& scratch) noexcept;

    // Worker: one pass over the stretches, and the far part of the response's
    // spectra while any is left, the partitions needed soonest first.
    bool computeAhead();

    // Worker, offline: steps of the chunks due soonest first, across the
    // stretches, for as long as there are any (within a bound, so that other
    // tails get their turn), and a far partition of the spectra while any is
    // left. Returns whether it did anything.
    bool stepAhead();

    // Worker: gives up the chunks it is computing in steps.
    void dropSteps() noexcept;

    // Worker: whether audio arrived since the last call.
    bool takeFed() noexcept;

    // Worker, after computeAhead: how long until the next chunk of some stretch
    // has all its input, if the audio keeps arriving in real time.
    std::chrono::nanoseconds timeUntilNextChunk() const noexcept;

    // Worker, offline, before it sleeps: asks the audio thread to wake it once
    // the next chunk of some stretch has all its input. Returns false when the
    // input is there already (then there is no point in sleeping).
    bool wakeWorkerAtNextChunk() noexcept;

    // Chunks computed by the audio thread (in time: the worker was late, or offline).
    juce::int64 getChunksComputedByAudioThread() const noexcept;
    juce::int64 getChunksComputedByWorker() const noexcept;
    // Chunks of partitions long enough to be filled in by slices that the audio
    // thread computed whole when they were due, and by slices ahead of time.
    juce::int64 getLongChunksComputedWhenDue() const noexcept;
    juce::int64 getChunksFilledIn() const noexcept;
    // Chunks computed by one thread when the other had already computed them.
    juce::int64 getChunksComputedAgain() const noexcept;
    // Response partitions the audio thread found not yet transformed when it needed them.
    juce::int64 getSpectraComputedByAudioThread() const noexcept;

    const ResponseSpectra& getSpectra() const noexcept { return *spectra; }

private:
    std::shared_ptr<ResponseSpectra> spectra;
    InputHistory history;
    std::vector<std::unique_ptr<TailSegment>> segments;
    const int largestPiece;
    const double sampleRate;
    juce::int64 seenWritten = 0; // the worker's: the input written at its last look
    // offline: the input position at which the worker wants waking (noWake: it does not)
    static constexpr juce::int64 noWake = std::numeric_limits<juce::int64>::max();
    std::atomic<juce::int64> wakePosition { noWake };
    std::shared_ptr<TailWorker> worker;
};
} // namespace brakvel
