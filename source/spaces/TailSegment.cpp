#include "TailSegment.h"

#include "RealtimeChecks.h"
#include "TouchPages.h"

#include <limits>
#include <thread>

namespace brakvel
{
namespace
{
juce::int64 floorDiv (juce::int64 a, juce::int64 b) noexcept
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

//==============================================================================
InputHistory::InputHistory (int numChannels, int ringCapacity)
    : capacity (ringCapacity)
{
    jassert (capacity > 0);

    for (int channel = 0; channel < numChannels; ++channel)
        channels.push_back (std::make_unique<std::atomic<float>[]> ((size_t) capacity)); // zeros: its pages mapped here
}

void InputHistory::write (const juce::dsp::AudioBlock<const float>& block, size_t offset, size_t numSamples) noexcept
{
    const auto position = numWritten.load (std::memory_order_relaxed);
    const auto sourceChannels = block.getNumChannels();

    writeEnd.store (position + (juce::int64) numSamples, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    // the ring holds any number of samples: a block goes in as one run to its
    // end and one from its start
    const auto at = (size_t) (position % capacity);
    const auto firstRun = juce::jmin (numSamples, (size_t) capacity - at);

    for (size_t channel = 0; channel < channels.size(); ++channel)
    {
        const auto* source = block.getChannelPointer (juce::jmin (channel, sourceChannels - 1)) + offset;
        auto* ring = channels[channel].get();

        for (size_t i = 0; i < firstRun; ++i)
            ring[at + i].store (source[i], std::memory_order_relaxed);

        for (size_t i = firstRun, slot = 0; i < numSamples; ++i, slot = slot + 1 == (size_t) capacity ? 0 : slot + 1)
            ring[slot].store (source[i], std::memory_order_relaxed);
    }

    numWritten.store (position + (juce::int64) numSamples, std::memory_order_release);
}

void InputHistory::read (int channel, juce::int64 from, int count, float* dest) const noexcept
{
    if (from < 0)
    {
        const int silent = (int) juce::jmin ((juce::int64) count, -from);
        std::fill (dest, dest + silent, 0.0f);
        dest += silent;
        count -= silent;
        from = 0;
    }

    const auto* ring = channels[(size_t) channel].get();
    const auto at = (int) (from % capacity);
    const int firstRun = juce::jmin (count, capacity - at);

    for (int i = 0; i < firstRun; ++i)
        dest[i] = ring[at + i].load (std::memory_order_relaxed);

    for (int i = firstRun, slot = 0; i < count; ++i, slot = slot + 1 == capacity ? 0 : slot + 1)
        dest[i] = ring[slot].load (std::memory_order_relaxed);
}

//==============================================================================
TailSegment::TransformScratch::TransformScratch (int largestPartition)
    : transformIn ((size_t) (2 * largestPartition)),
      transformOut ((size_t) (2 * largestPartition))
{
    const auto stride = ResponseSpectra::binStrideFor (largestPartition);

    inputLeft.calloc ((size_t) (2 * largestPartition));
    inputRight.calloc ((size_t) (2 * largestPartition));
    responseRe.calloc (stride * 2);
    responseIm.calloc (stride * 2);

    for (auto* scratch : { &inputLeft, &inputRight })
        touchPages (scratch->get(), (size_t) (2 * largestPartition));
    for (auto* scratch : { &responseRe, &responseIm })
        touchPages (scratch->get(), stride * 2);
}

TailSegment::TailSegment (std::shared_ptr<ResponseSpectra> spectra, int pieceIndex, int maximumBlock,
                          std::shared_ptr<TransformScratch> workerScratch, std::shared_ptr<TransformScratch> audioScratch)
    : numChannels (2),
      start (spectra->getPiece (pieceIndex).start),
      partitionSize (spectra->getPiece (pieceIndex).partition),
      numBins (partitionSize + 1),
      binStride (ResponseSpectra::binStrideFor (partitionSize)),
      fft (ComplexFft::forSize (2 * partitionSize)),
      response (std::move (spectra)),
      piece (pieceIndex)
{
    jassert (start >= 2 * partitionSize && binStride == response->getBinStride (piece));

    numPartitions = response->getNumPartitions (piece);
    // The outputs of the chunks computed ahead of the audio thread (its lead)
    // and of the one it reads: a chunk is computed once all its input is
    // written, so the one that reuses an output slot, more than
    // (start + maximumBlock) samples later, has its input complete only after
    // the audio thread has played from that slot the last time.
    const int lead = (start + maximumBlock) / partitionSize;
    numOutputSlots = lead + 2;
    // The spectra last longer: the ones a chunk reads reach back a partition
    // each, and a chunk may be computed as late as when it is due, while the
    // other writer is already its lead ahead.
    numSlots = numPartitions + lead + 6;

    const auto slotFloats = (size_t) numSlots * (size_t) numChannels * binStride;
    const auto outputFloats = (size_t) numOutputSlots * (size_t) numChannels * (size_t) partitionSize;

    copies[workerWriter].scratch.shared = workerScratch != nullptr ? std::move (workerScratch) : std::make_shared<TransformScratch> (partitionSize);
    copies[audioWriter].scratch.shared = audioScratch != nullptr ? std::move (audioScratch) : std::make_shared<TransformScratch> (partitionSize);

    for (auto& copy : copies)
    {
        // A slot is read only once its marker names the chunk written into it, so
        // the slots need no clearing; their pages are only mapped here.
        copy.spectraRe.malloc (slotFloats);
        copy.spectraIm.malloc (slotFloats);
        copy.outputs.malloc (outputFloats);
        touchPages (copy.spectraRe.get(), slotFloats);
        touchPages (copy.spectraIm.get(), slotFloats);
        touchPages (copy.outputs.get(), outputFloats);
        copy.markers.reset (new std::atomic<juce::int64>[(size_t) numSlots]);

        for (int slot = 0; slot < numSlots; ++slot)
            copy.markers[(size_t) slot].store (-1);

        copy.scratch.accumulatorRe.calloc (binStride * 2);
        copy.scratch.accumulatorIm.calloc (binStride * 2);

        for (auto* scratch : { &copy.scratch.accumulatorRe, &copy.scratch.accumulatorIm })
            touchPages (scratch->get(), binStride * 2);
    }
}

int TailSegment::holderOf (juce::int64 chunk, Writer first) const noexcept
{
    const auto slot = (size_t) (chunk % numSlots);
    const auto second = first == audioWriter ? workerWriter : audioWriter;

    for (int writer : { first, second })
        if (copies[writer].markers[slot].load (std::memory_order_acquire) == chunk)
            return writer;

    return -1;
}

bool TailSegment::isHeld (juce::int64 chunk) const noexcept
{
    return chunk < 0 || holderOf (chunk) >= 0;
}

void TailSegment::transformInput (juce::int64 chunk, const InputHistory& input, Scratch& scratch, Copy& into) noexcept
{
    const int slot = (int) (chunk % numSlots);
    const int fftSize = 2 * partitionSize;

    // overlap-save: the previous chunk and this one
    input.read (0, (chunk - 1) * partitionSize, fftSize, scratch.shared->inputLeft.get());
    input.read (1, (chunk - 1) * partitionSize, fftSize, scratch.shared->inputRight.get());

    auto* in = scratch.shared->transformIn.get();

    for (int i = 0; i < fftSize; ++i)
        in[i] = { scratch.shared->inputLeft[i], scratch.shared->inputRight[i] };

    fft->forwardPair (in, scratch.shared->transformOut.get(),
                      into.spectraRe.get() + spectrumIndex (slot, 0), into.spectraIm.get() + spectrumIndex (slot, 0),
                      into.spectraRe.get() + spectrumIndex (slot, 1), into.spectraIm.get() + spectrumIndex (slot, 1));
}

bool TailSegment::beginChunk (juce::int64 chunk, const InputHistory& input, Writer writer, Copy& into,
                              int* holders, int& earliestPartRead) noexcept
{
    auto& own = copies[writer];
    const int slot = (int) (chunk % numSlots);
    const auto partsInUse = (int) juce::jmin ((juce::int64) numPartitions, chunk + 1);

    earliestPartRead = 0;

    // where the earlier input spectra live, decided before anything is overwritten
    for (int part = 1; part < partsInUse; ++part)
    {
        holders[part] = holderOf (chunk - part, writer);
        if (holders[part] < 0)
            return false;

        // The worker never reads the audio thread's copy: that thread may reuse
        // the slot at any moment when the worker has fallen far behind. It
        // transforms the input of such a chunk again (to the same bits) into its
        // own slot for it, for this chunk's use only: the slot's marker is left
        // alone, and nobody reads that slot while the chunk it names is this
        // far back.
        if (writer == workerWriter && holders[part] == audioWriter)
        {
            // That input may be gone from the history by now: the chunk is then
            // left to the audio thread, whose copy still holds the spectrum.
            if (! input.isRecent ((chunk - part - 1) * partitionSize))
                return false;

            transformInput (chunk - part, input, own.scratch, into);
            holders[part] = workerWriter;
            earliestPartRead = part;
        }
    }

    into.markers[(size_t) slot].store (-1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    // a worker that was held up past the audio thread gives the chunk up: the
    // audio thread has computed it already
    if (writer == workerWriter && audioFrontier.load (std::memory_order_acquire) >= chunk)
        return false;

    transformInput (chunk, input, own.scratch, into);
    clearAccumulators (own);
    return true;
}

bool TailSegment::computeChunk (juce::int64 chunk, const InputHistory& input, Writer writer, Copy& into) noexcept
{
    auto& own = copies[writer];
    const auto partsInUse = (int) juce::jmin ((juce::int64) numPartitions, chunk + 1);

    constexpr int maximumParts = 4096;
    int holders[maximumParts];
    int earliestPartRead = 0;
    jassert (partsInUse <= maximumParts);

    if (! beginChunk (chunk, input, writer, into, holders, earliestPartRead))
        return false;

    // each channel's products summed in the order of the partitions
    for (int part = 0; part < partsInUse; ++part)
        accumulatePart (chunk, part, part == 0 ? into : copies[holders[part]], own);

    // A worker descheduled for a whole ring's worth of input (a host feeding a
    // real-time engine far faster than real time) may have read input the
    // writer was already replacing: the chunk is then not published, and the
    // audio thread computes it when it is due.
    if (writer == workerWriter && ! input.heldSince ((chunk - earliestPartRead - 1) * partitionSize))
        return false;

    finishChunk (chunk, own, into);
    return true;
}

void TailSegment::clearAccumulators (Copy& copy) noexcept
{
    auto& scratch = copy.scratch;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        std::fill (scratch.accumulatorRe.get() + (size_t) channel * binStride, scratch.accumulatorRe.get() + (size_t) channel * binStride + (size_t) numBins, 0.0f);
        std::fill (scratch.accumulatorIm.get() + (size_t) channel * binStride, scratch.accumulatorIm.get() + (size_t) channel * binStride + (size_t) numBins, 0.0f);
    }
}

void TailSegment::accumulatePart (juce::int64 chunk, int part, const Copy& source, Copy& copy) noexcept
{
    auto& scratch = copy.scratch;
    const int sourceSlot = (int) ((chunk - part) % numSlots);
    bool shared = response->isReady (piece, part);

    // a far partition not transformed yet: this thread does it, or makes its
    // own copy when another thread is at it
    if (! shared)
    {
        copy.spectraComputed.fetch_add (1, std::memory_order_relaxed);
        shared = response->claimAndCompute (piece, part, scratch.shared->transformIn, scratch.shared->transformOut);

        if (! shared)
            response->computeCopy (piece, part, scratch.shared->transformIn, scratch.shared->transformOut,
                                   scratch.shared->responseRe.get(), scratch.shared->responseIm.get());
    }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* hr = shared ? response->re (piece, part, channel) : scratch.shared->responseRe.get() + (size_t) channel * binStride;
        const auto* hi = shared ? response->im (piece, part, channel) : scratch.shared->responseIm.get() + (size_t) channel * binStride;
        multiplyAccumulate (source.spectraRe.get() + spectrumIndex (sourceSlot, channel),
                            source.spectraIm.get() + spectrumIndex (sourceSlot, channel),
                            hr, hi,
                            scratch.accumulatorRe.get() + (size_t) channel * binStride,
                            scratch.accumulatorIm.get() + (size_t) channel * binStride,
                            numBins);
    }
}

void TailSegment::finishChunk (juce::int64 chunk, Copy& writer, Copy& into) noexcept
{
    auto& scratch = writer.scratch;
    const int slot = (int) (chunk % numSlots);
    auto* in = scratch.shared->transformIn.get();
    auto* out = scratch.shared->transformOut.get();

    fft->inversePair (scratch.accumulatorRe.get(), scratch.accumulatorIm.get(),
                      scratch.accumulatorRe.get() + binStride, scratch.accumulatorIm.get() + binStride, in, out);

    auto* left = into.outputs.get() + outputIndex (chunk, 0);
    auto* right = into.outputs.get() + outputIndex (chunk, 1);

    for (int i = 0; i < partitionSize; ++i)
    {
        left[i] = out[partitionSize + i].real();
        right[i] = out[partitionSize + i].imag();
    }

    // the other writer got there first (in real time when the worker was late)
    if (holderOf (chunk) >= 0)
        computedAgain.fetch_add (1, std::memory_order_relaxed);

    into.markers[(size_t) slot].store (chunk, std::memory_order_release);
    writer.computed.fetch_add (1, std::memory_order_relaxed);
}

bool TailSegment::fillInStep (const InputHistory& input) noexcept
{
    auto& copy = copies[audioWriter];
    const auto chunk = fillInChunk;
    const auto partsInUse = (int) juce::jmin ((juce::int64) numPartitions, chunk + 1);

    if (fillInStepIndex == 0)
    {
        copy.markers[(size_t) (chunk % numSlots)].store (-1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        transformInput (chunk, input, copy.scratch, copy);
        clearAccumulators (copy);
    }
    else if (const int part = fillInStepIndex - 1; part < partsInUse)
    {
        // the earlier input spectrum, wherever it is held now: neither writer
        // reuses its slot before this chunk is due
        const int holder = part == 0 ? (int) audioWriter : holderOf (chunk - part);

        if (holder < 0)
            return false; // gone: the chunk is computed whole when it is due

        accumulatePart (chunk, part, copies[holder], copy);
    }
    else
    {
        finishChunk (chunk, copy, copy);
        filledIn.fetch_add (1, std::memory_order_relaxed);
        fillInChunk = -1;
        return true;
    }

    ++fillInStepIndex;
    return true;
}

void TailSegment::fillInAhead (const InputHistory& input, int blockSamples) noexcept
{
    if (partitionSize < slicedPartition || blockSamples <= 0)
        return;

    const auto written = input.getNumWritten();
    // input samples from a chunk's input being complete to its first output being played
    const auto lead = (juce::int64) (start - partitionSize);

    if (fillInChunk < 0 || isHeld (fillInChunk))
    {
        fillInChunk = -1;

        // the oldest chunk with all its input that nobody holds yet, once the
        // worker has let half of its lead pass
        for (auto chunk = audioFrontier.load (std::memory_order_relaxed) + 1; (chunk + 1) * partitionSize <= written; ++chunk)
        {
            if (isHeld (chunk))
                continue;

            if (written - (chunk + 1) * partitionSize >= lead / 2)
            {
                fillInChunk = chunk;
                fillInStepIndex = 0;
            }

            break;
        }

        if (fillInChunk < 0)
            return;
    }

    // the steps left, spread evenly over the blocks left before the chunk is due
    const auto partsInUse = (int) juce::jmin ((juce::int64) numPartitions, fillInChunk + 1);
    const int stepsLeft = partsInUse + 2 - fillInStepIndex;
    const auto samplesLeft = juce::jmax ((juce::int64) 1, fillInChunk * partitionSize + start - written);
    const auto blocksLeft = juce::jmax ((juce::int64) 1, samplesLeft / blockSamples);
    const auto steps = (int) ((stepsLeft + blocksLeft - 1) / blocksLeft);

    for (int step = 0; step < steps && fillInChunk >= 0; ++step)
    {
        if (! fillInStep (input))
        {
            fillInChunk = -1;
            break;
        }
    }
}

bool TailSegment::computeAhead (const InputHistory& input) noexcept
{
    // back in real time: whole chunks again
    dropStep();

    const auto complete = input.getNumWritten() / partitionSize; // chunks with all their input
    bool didWork = false;

    while (true)
    {
        // a chunk the audio thread has reached is its own business
        workerNext = juce::jmax (workerNext, audioFrontier.load (std::memory_order_acquire) + 1);

        if (workerNext >= complete)
            break;

        if (! isHeld (workerNext))
        {
            // claimed before the frontier is read: an audio thread that moves
            // the frontier onto this chunk afterwards sees the claim
            workerClaim.store (workerNext, std::memory_order_seq_cst);
            const bool computed = audioFrontier.load (std::memory_order_seq_cst) < workerNext
                                  && computeChunk (workerNext, input, workerWriter, copies[workerWriter]);
            workerClaim.store (-1, std::memory_order_release);

            if (! computed)
            {
                // the audio thread got there first, or an input spectrum went
                // missing while this thread was away: skip on and let the
                // audio thread compute what is due
                workerNext = juce::jmax (workerNext + 1, audioFrontier.load() + 1);
                continue;
            }
        }

        ++workerNext;
        didWork = true;
    }

    return didWork;
}

juce::int64 TailSegment::nextStepDue (const InputHistory& input) const noexcept
{
    if (stepChunk >= 0)
        return stepChunk * partitionSize + start;

    // the chunk stepAhead would start
    const auto complete = input.getNumWritten() / partitionSize;
    auto next = juce::jmax (workerNext, audioFrontier.load (std::memory_order_acquire) + 1);

    while (next < complete && isHeld (next))
        ++next;

    if (next >= complete || ! isHeld (next - 1))
        return std::numeric_limits<juce::int64>::max();

    return next * partitionSize + start;
}

bool TailSegment::stepAhead (const InputHistory& input) noexcept
{
    auto& copy = copies[workerWriter];

    if (stepChunk < 0)
    {
        const auto complete = input.getNumWritten() / partitionSize;
        workerNext = juce::jmax (workerNext, audioFrontier.load (std::memory_order_acquire) + 1);

        while (workerNext < complete && isHeld (workerNext))
            ++workerNext;

        // the chunk before it still being computed by the audio thread: its
        // spectrum is read by this one, which waits for it rather than give up
        if (workerNext >= complete || ! isHeld (workerNext - 1))
            return false;

        // claimed before the frontier is read, as in computeAhead; the claim
        // lasts until the last step
        workerClaim.store (workerNext, std::memory_order_seq_cst);

        constexpr int maximumParts = 4096;
        int holders[maximumParts]; // all the worker's own once begun
        jassert (numPartitions <= maximumParts);

        if (audioFrontier.load (std::memory_order_seq_cst) >= workerNext
            || ! beginChunk (workerNext, input, workerWriter, copy, holders, stepEarliestRead))
        {
            workerClaim.store (-1, std::memory_order_release);
            workerNext = juce::jmax (workerNext + 1, audioFrontier.load() + 1);
            return true;
        }

        stepChunk = workerNext;
        stepIndex = 0;
        return true;
    }

    // each channel's products summed in the order of the partitions, as
    // computeChunk does; short partitions several to a step, so that a step
    // is worth the look at the other stretches between two
    if (const auto partsInUse = (int) juce::jmin ((juce::int64) numPartitions, stepChunk + 1); stepIndex < partsInUse)
    {
        constexpr int binsPerStep = 16384;
        const int partsPerStep = juce::jmax (1, binsPerStep / (numChannels * numBins));

        for (const int last = juce::jmin (partsInUse, stepIndex + partsPerStep); stepIndex < last; ++stepIndex)
            accumulatePart (stepChunk, stepIndex, copy, copy);

        return true;
    }

    // see computeChunk: input written over while it was read is not published
    if (input.heldSince ((stepChunk - stepEarliestRead - 1) * partitionSize))
        finishChunk (stepChunk, copy, copy);

    workerClaim.store (-1, std::memory_order_release);
    workerNext = stepChunk + 1;
    stepChunk = -1;
    return true;
}

void TailSegment::dropStep() noexcept
{
    if (stepChunk < 0)
        return;

    // its slot's marker names no chunk since the first step: nobody reads it
    workerClaim.store (-1, std::memory_order_release);
    stepChunk = -1;
}

void TailSegment::awaitWorker (juce::int64 chunk) const noexcept
{
    // the worker is computing it now (or a chunk whose slot it reuses): its
    // result is no later than this thread's own would be. Offline only, where
    // the design lets the audio thread wait.
    BRAKVEL_ALLOCATES_BY_DESIGN;
    while (true)
    {
        const auto claim = workerClaim.load (std::memory_order_seq_cst);

        if (claim < 0 || claim > chunk)
            return;

        std::this_thread::yield();
    }
}

void TailSegment::ensureChunk (juce::int64 chunk, const InputHistory& input, bool offline) noexcept
{
    // Offline: once no claim is at or before this chunk, a claim the worker
    // makes later finds the frontier past it and is dropped before it writes.
    if (offline)
        awaitWorker (chunk);

    if (isHeld (chunk) || (chunk + 1) * partitionSize > input.getNumWritten())
        return;

    // normally only this chunk is missing; after an overload, the earlier ones
    // whose spectra it reads may be missing too
    auto first = chunk;
    while (first > 0 && first > chunk - numPartitions + 1 && ! isHeld (first - 1))
        --first;

    // these use the scratch a fill-in in progress keeps its sums in: it starts again later
    fillInChunk = -1;

    // offline into the worker's copy, where the worker finds every spectrum it reads
    auto& into = copies[offline ? workerWriter : audioWriter];

    for (auto k = first; k <= chunk; ++k)
        if (! isHeld (k) && computeChunk (k, input, audioWriter, into))
            computedWhenDue.fetch_add (1, std::memory_order_relaxed);
}

void TailSegment::prime (const InputHistory& input, juce::int64 end) noexcept
{
    const auto complete = input.getNumWritten() / partitionSize;
    // the first chunk heard from `end` on, and the earliest whose spectrum it reads
    const auto firstHeard = floorDiv (end - start, partitionSize);
    const auto firstRead = juce::jmax ((juce::int64) 0, firstHeard - numPartitions + 1);
    auto& copy = copies[audioWriter];

    // the worker starts after the chunks this thread takes
    auto frontier = audioFrontier.load (std::memory_order_relaxed);
    while (frontier < end / partitionSize - 1
           && ! audioFrontier.compare_exchange_weak (frontier, end / partitionSize - 1, std::memory_order_acq_rel))
    {
    }

    for (auto chunk = juce::jmax (primedNext, firstRead); chunk < complete; ++chunk)
    {
        if (isHeld (chunk))
            continue;

        if (chunk < firstHeard)
        {
            // its output is never played: only its input spectrum is kept
            const auto slot = (size_t) (chunk % numSlots);
            copy.markers[slot].store (-1, std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_release);
            transformInput (chunk, input, copy.scratch, copy);
            copy.markers[slot].store (chunk, std::memory_order_release);
        }
        else
        {
            computeChunk (chunk, input, audioWriter, copy);
        }
    }

    primedNext = juce::jmax (primedNext, complete);
}

void TailSegment::addOutput (const InputHistory& input, juce::int64 from, int count,
                             juce::dsp::AudioBlock<float>& output, size_t outputOffset, int numOutputChannels,
                             bool offline) noexcept
{
    const auto lastChunk = floorDiv (from + count - 1, partitionSize);
    // offline before any claim is read (see workerClaim); in real time claims
    // are not read, and a full barrier here would only cost the audio thread
    audioFrontier.store (lastChunk, offline ? std::memory_order_seq_cst : std::memory_order_release);

    int done = 0;

    while (done < count)
    {
        const auto position = from + done;
        const auto chunk = floorDiv (position, partitionSize);
        const int within = (int) (position - chunk * partitionSize);
        const int run = juce::jmin (count - done, partitionSize - within);

        ensureChunk (chunk, input, offline);
        const int holder = holderOf (chunk);

        if (holder >= 0)
        {
            const auto& copy = copies[holder];

            for (int channel = 0; channel < juce::jmin (numChannels, numOutputChannels); ++channel)
                juce::FloatVectorOperations::add (output.getChannelPointer ((size_t) channel) + outputOffset + done,
                                                  copy.outputs.get() + outputIndex (chunk, channel) + within,
                                                  run);
        }

        done += run;
    }
}
} // namespace brakvel
