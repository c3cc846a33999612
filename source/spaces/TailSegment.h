#pragma once

#include "ResponseSpectra.h"

#include <atomic>
#include <memory>
#include <vector>

namespace brakvel
{
// The input of one engine, kept for the tail: written by the audio thread only,
// read by whoever computes a chunk of the tail. Long enough that a reader always
// finds the two partitions it needs while the writer runs on.
//
// A reader on another thread may still be reading when a writer far ahead of
// it comes round the ring: the samples are atomics (relaxed, so plain moves),
// and the writer announces how far it is about to write before it writes, so
// such a reader can tell afterwards whether what it read was intact.
class InputHistory
{
public:
    // A ring of `capacity` samples per channel, of any length: sized by its
    // owner to the furthest its readers reach back.
    InputHistory (int numChannels, int capacity);

    // Audio thread: appends one block (channels beyond the input repeat the last one).
    void write (const juce::dsp::AudioBlock<const float>& block, size_t offset, size_t numSamples) noexcept;

    // Samples [from, from + count) of a channel into dest; positions before the
    // first sample read as silence. The caller has checked that they were written.
    void read (int channel, juce::int64 from, int count, float* dest) const noexcept;

    // After reads from position `from` on: whether the writer had not yet begun
    // to write over any of them while they were read.
    bool heldSince (juce::int64 from) const noexcept
    {
        std::atomic_thread_fence (std::memory_order_acquire);
        return writeEnd.load (std::memory_order_relaxed) - from <= (juce::int64) capacity;
    }

    juce::int64 getNumWritten() const noexcept { return numWritten.load (std::memory_order_acquire); }

    // Whether the samples from `from` on are still in the ring with half of it to
    // spare for what the writer adds meanwhile: a response longer than the ring
    // outlives the input its last partitions were computed from.
    bool isRecent (juce::int64 from) const noexcept { return getNumWritten() - from <= (juce::int64) capacity / 2; }
    int getNumChannels() const noexcept { return (int) channels.size(); }

private:
    std::vector<std::unique_ptr<std::atomic<float>[]>> channels;
    const int capacity;
    std::atomic<juce::int64> numWritten { 0 };
    std::atomic<juce::int64> writeEnd { 0 }; // numWritten plus the block being written
};

// One stretch [start, end) of a response, convolved by uniform partitioned
// overlap-save in chunks of `partition` samples. The output for chunk k covers
// y'[kB, (k+1)B), where y' is the input convolved with the stretch moved to
// time zero; the engine plays it `start` samples later. A chunk can be computed
// once its input is complete, which is `start - B` samples before it is due: the
// worker uses that lead, and the audio thread computes a chunk itself when it
// finds it missing at its deadline.
//
// Two writers, each with its own copy of every slot (input spectra and output),
// so in real time neither ever waits for or overwrites the other: 0 is the
// worker, 1 the audio thread. A slot's marker names the chunk it holds; readers
// take a chunk from whichever copy holds it.
//
// Offline (a bounce) the audio thread may wait, and the two share the worker's
// copy: the worker claims each chunk before it computes it, the audio thread
// waits only for a chunk it needs that the worker has claimed and computes into
// the worker's copy any chunk nobody holds. The worker then never finds the
// spectra it reads in the other copy, which it would have to transform again.
class TailSegment
{
public:
    enum Writer
    {
        workerWriter = 0,
        audioWriter = 1
    };

    // The stereo pair goes through one complex transform: the left as its real
    // part, the right as its imaginary part. The stretch is one piece of the
    // spectra (start >= 2 * partition).
    //
    // What a writer uses only within one step of a chunk (the transforms, the
    // input window, a response partition of its own) may be shared by the
    // stretches of one tail, one set per writer, each for the tail's longest
    // partition; without it the segment makes its own.
    struct TransformScratch
    {
        explicit TransformScratch (int largestPartition);

        TransformBuffer transformIn, transformOut;
        juce::HeapBlock<float> inputLeft, inputRight;
        juce::HeapBlock<float> responseRe, responseIm; // a response partition of its own: [channel][bin]
    };

    TailSegment (std::shared_ptr<ResponseSpectra> spectra, int piece, int maximumBlock,
                 std::shared_ptr<TransformScratch> workerScratch = {}, std::shared_ptr<TransformScratch> audioScratch = {});

    int getStart() const noexcept { return start; }
    int getPartition() const noexcept { return partitionSize; }

    // Worker: computes every chunk whose input is complete and that the audio
    // thread has not yet needed, each claimed while it computes it. Returns true
    // when it computed something.
    bool computeAhead (const InputHistory& input) noexcept;

    // Worker, offline: where the output of the chunk it would step next is
    // first played, as an input position (the largest value: there is no chunk
    // it could start now).
    juce::int64 nextStepDue (const InputHistory& input) const noexcept;
    // Worker: whether it has a chunk in steps.
    bool isStepping() const noexcept { return stepChunk >= 0; }
    // Input samples from a chunk's input being complete to its first output being played.
    int getLead() const noexcept { return start - partitionSize; }

    // Worker, offline: one step of the chunk it is computing (its input's
    // transform, one partition's products, or the inverse), starting the next
    // chunk it may compute when it has none. A chunk in steps stays claimed
    // from its first step to its last, so the worker can turn to a chunk due
    // sooner in another stretch between two steps. False when it had nothing to do.
    bool stepAhead (const InputHistory& input) noexcept;

    // Worker: gives up the chunk it is computing in steps (it returned to real
    // time, or it is held up for a test).
    void dropStep() noexcept;

    // Worker, after computeAhead: input samples still to come, from `written`
    // on, before the next chunk it has not computed has all its input.
    juce::int64 samplesUntilNextChunk (juce::int64 written) const noexcept
    {
        return (juce::jmax (workerNext, written / partitionSize) + 1) * partitionSize - written;
    }

    // Audio thread: adds y'[from, from + count) to the first numOutputChannels
    // channels of output, at outputOffset, computing any chunk that is missing.
    // Offline it first waits for a chunk the worker is computing.
    void addOutput (const InputHistory& input, juce::int64 from, int count,
                    juce::dsp::AudioBlock<float>& output, size_t outputOffset, int numOutputChannels,
                    bool offline = false) noexcept;

    // Before the audio thread plays the segment, on the thread that stands in
    // for it (the loader, or the audio thread itself offline or when it catches
    // a parked engine up): the input written so far is history that others
    // played, and the output is heard from input position `end` on. Called after
    // every write of that history (it transforms input while the ring still
    // holds it), with the same `end` for one run of writes. Keeps the input
    // spectra of the chunks whose output ends before `end` that later chunks
    // read, without their products; computes the chunks with all their input
    // whose output reaches `end` or later. The worker leaves these chunks alone.
    void prime (const InputHistory& input, juce::int64 end) noexcept;

    // For tests: response partitions this writer had to transform for itself
    // because the shared one was not ready when a chunk needed it.
    juce::int64 getSpectraComputed (Writer writer) const noexcept { return copies[(size_t) writer].spectraComputed.load(); }

    // Audio thread, after addOutput for a block of `blockSamples`: when the
    // worker is late with a chunk of a long partition (its input complete for
    // half of its lead and nobody holds it), computes it a slice at a time over
    // the blocks left before it is due, so no single block carries it whole.
    void fillInAhead (const InputHistory& input, int blockSamples) noexcept;

    // Partitions from this size on are worth filling in by slices.
    static constexpr int slicedPartition = 4096;

    // For tests and benchmarks: chunks each writer computed.
    juce::int64 getChunksComputed (Writer writer) const noexcept { return copies[(size_t) writer].computed.load(); }
    // For tests: chunks the audio thread computed whole because they were due, and by slices ahead of time.
    juce::int64 getChunksComputedWhenDue() const noexcept { return computedWhenDue.load(); }
    juce::int64 getChunksFilledIn() const noexcept { return filledIn.load(); }
    // For tests: chunks published while the other writer's copy already held them.
    juce::int64 getChunksComputedAgain() const noexcept { return computedAgain.load(); }

private:
    struct Scratch
    {
        // the sums of the chunk in progress, kept from step to step: [channel][bin]
        juce::HeapBlock<float> accumulatorRe, accumulatorIm;
        std::shared_ptr<TransformScratch> shared;
    };

    struct Copy
    {
        // [slot][channel][bin]: input spectra and the chunk outputs
        juce::HeapBlock<float> spectraRe, spectraIm, outputs;
        std::unique_ptr<std::atomic<juce::int64>[]> markers;
        Scratch scratch;
        std::atomic<juce::int64> computed { 0 }, spectraComputed { 0 };
    };

    bool isHeld (juce::int64 chunk) const noexcept;
    // Which copy holds chunk k (-1: neither), looking in `first` first.
    int holderOf (juce::int64 chunk, Writer first = audioWriter) const noexcept;
    // The input spectrum of chunk k, in `scratch`, into the slot for it in `into`.
    void transformInput (juce::int64 chunk, const InputHistory& input, Scratch& scratch, Copy& into) noexcept;
    // Computes chunk k as `writer` (its scratch, its counts) into the slots of
    // `into`; false when an earlier spectrum it needs is gone.
    bool computeChunk (juce::int64 chunk, const InputHistory& input, Writer writer, Copy& into) noexcept;
    // Its first step: finds where the earlier input spectra are (`holders`,
    // one per partition; the worker transforms again into its own copy what only
    // the audio thread's holds, the earliest such part in `earliestPartRead`),
    // then transforms the chunk's input and clears the sums.
    bool beginChunk (juce::int64 chunk, const InputHistory& input, Writer writer, Copy& into,
                     int* holders, int& earliestPartRead) noexcept;
    // The steps of a chunk, in the writer's scratch: the accumulators cleared,
    // one partition's products added (from the copy `source` holds the input
    // spectrum in), and the inverse transform into the output slot of `into`.
    void clearAccumulators (Copy& copy) noexcept;
    void accumulatePart (juce::int64 chunk, int part, const Copy& source, Copy& copy) noexcept;
    void finishChunk (juce::int64 chunk, Copy& writer, Copy& into) noexcept;
    // One step of the audio thread's fill-in; false when it had to give the chunk up.
    bool fillInStep (const InputHistory& input) noexcept;
    void ensureChunk (juce::int64 chunk, const InputHistory& input, bool offline) noexcept;
    // Audio thread, offline: returns once the worker holds no claim on chunk k
    // or an earlier one (such a claim, left from before a switch to offline,
    // may be writing a slot that chunk k reuses).
    void awaitWorker (juce::int64 chunk) const noexcept;

    size_t spectrumIndex (int slot, int channel) const noexcept { return ((size_t) slot * (size_t) numChannels + (size_t) channel) * binStride; }
    // a chunk's output has a ring of its own, shorter than the spectra's
    size_t outputIndex (juce::int64 chunk, int channel) const noexcept
    {
        return ((size_t) (chunk % numOutputSlots) * (size_t) numChannels + (size_t) channel) * (size_t) partitionSize;
    }

    const int numChannels, start, partitionSize, numBins;
    const size_t binStride;
    int numPartitions = 0, numSlots = 0, numOutputSlots = 0;
    // twice the partition, shared by both writers: a transform takes no lock
    std::shared_ptr<const ComplexFft> fft;
    std::shared_ptr<ResponseSpectra> response;
    const int piece;
    Copy copies[2];
    // the last chunk the audio thread has needed: the worker does not start on it
    std::atomic<juce::int64> audioFrontier { -1 };
    // the chunk the worker is computing (-1: none); it claims a chunk and then
    // checks the frontier, the audio thread moves the frontier and then checks
    // the claim, so at most one of them goes on to compute it offline
    std::atomic<juce::int64> workerClaim { -1 };
    // the audio thread's fill-in in progress: the chunk (-1: none) and its next
    // step (0: the input's transform, 1 + p: partition p, then the inverse)
    juce::int64 fillInChunk = -1;
    int fillInStepIndex = 0;
    std::atomic<juce::int64> computedWhenDue { 0 }, filledIn { 0 }, computedAgain { 0 };
    juce::int64 workerNext = 0;
    // the worker's chunk in steps (-1: none), its next step (p: partition p's
    // products, then the inverse) and the earliest input it read again
    juce::int64 stepChunk = -1;
    int stepIndex = 0, stepEarliestRead = 0;
    juce::int64 primedNext = 0; // the first chunk prime has not looked at
};
} // namespace brakvel
