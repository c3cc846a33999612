#include "SpaceTail.h"

#include "RealtimeChecks.h"
#include "TailWorker.h"

#include <limits>

namespace brakvel
{
ResponseLayout chooseLayout (int responseLength, int maximumBlock, int firstPartition)
{
    ResponseLayout layout;

    int partition = firstPartition;

    if (partition <= 0)
        partition = juce::jlimit (smallestFirstPartition, largestFirstPartition, 2 * juce::nextPowerOfTwo (juce::jmax (1, maximumBlock)));

    layout.headLength = juce::jmin (responseLength, 2 * partition);

    // Each stretch holds fourteen partitions and starts at twice its partition;
    // the next one's partition is eight times as long, up to 16,384 samples (a
    // chunk the audio thread may have to fill in stays short), and the last
    // stretch runs to the end.
    for (int start = layout.headLength; start < responseLength;)
    {
        const int end = partition >= largestPartition ? responseLength : juce::jmin (responseLength, stretchEndInPartitions * partition);
        layout.stretches.push_back ({ start, end, partition });
        start = end;
        partition = juce::jmin (partitionGrowth * partition, largestPartition);
    }

    return layout;
}

namespace
{
int historyCapacity (const ResponseSpectra& spectra, int maximumBlock)
{
    int longestRead = maximumBlock, longestReach = maximumBlock;

    for (int piece = 1; piece < spectra.getNumPieces(); ++piece)
    {
        const auto& stretch = spectra.getPiece (piece);
        longestRead = juce::jmax (longestRead, 2 * stretch.partition + maximumBlock);
        // a chunk computed when it is due (offline, or by a late worker's
        // audio thread) reads its input a whole lead after it was complete
        longestReach = juce::jmax (longestReach, stretch.start + 2 * stretch.partition + maximumBlock);
    }

    // room for the reads of a worker that fell a long way behind
    return juce::jmax (1 << 17, 4 * longestRead, longestReach);
}
} // namespace

SpaceTail::SpaceTail (std::shared_ptr<ResponseSpectra> responseSpectra, int maximumBlock, double rate,
                      std::shared_ptr<TailWorker> tailWorker)
    : spectra (std::move (responseSpectra)),
      history (2, historyCapacity (*spectra, maximumBlock)),
      largestPiece (juce::jmax (1, maximumBlock)),
      sampleRate (rate),
      worker (std::move (tailWorker))
{
    // one writer works on one stretch at a time: a set of transforms for each
    // writer, for the longest partition, serves every stretch
    int longestPartition = 0;
    for (int piece = 1; piece < spectra->getNumPieces(); ++piece)
        longestPartition = juce::jmax (longestPartition, spectra->getPiece (piece).partition);

    if (longestPartition > 0)
    {
        auto workerScratch = std::make_shared<TailSegment::TransformScratch> (longestPartition);
        auto audioScratch = std::make_shared<TailSegment::TransformScratch> (longestPartition);

        for (int piece = 1; piece < spectra->getNumPieces(); ++piece)
            segments.push_back (std::make_unique<TailSegment> (spectra, piece, largestPiece, workerScratch, audioScratch));
    }

    if (worker != nullptr)
        worker->add (*this);
}

SpaceTail::~SpaceTail()
{
    if (worker != nullptr)
        worker->remove (*this);
}

void SpaceTail::process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numSamples = juce::jmin (input.getNumSamples(), output.getNumSamples());
    // as the head: a mono input feeds the left response (the engine copies the
    // left to any further output)
    const auto numActive = (int) juce::jmin ((size_t) 2, input.getNumChannels(), output.getNumChannels());

    const bool offline = worker != nullptr && worker->isNonRealtime();

    // blocks longer than the tail was built for go through in pieces, so the
    // slots never wrap onto a chunk still being read
    for (size_t offset = 0; offset < numSamples; offset += (size_t) largestPiece)
    {
        const auto piece = juce::jmin ((size_t) largestPiece, numSamples - offset);
        const auto position = history.getNumWritten();
        history.write (input, offset, piece);

        if (offline)
        {
            // the write before the look at what the worker asked for, as it
            // asks before it looks at the input (wakeWorkerAtNextChunk)
            std::atomic_thread_fence (std::memory_order_seq_cst);

            if (position + (juce::int64) piece >= wakePosition.load (std::memory_order_relaxed)
                && wakePosition.exchange (noWake) != noWake)
            {
                BRAKVEL_ALLOCATES_BY_DESIGN; // the wake-up takes a lock: offline only
                worker->wake();
            }
        }

        for (auto& segment : segments)
        {
            // output sample n carries y'[n - start]
            const auto from = position - segment->getStart();
            const auto skip = from < 0 ? juce::jmin ((juce::int64) piece, -from) : (juce::int64) 0;

            if ((juce::int64) piece > skip)
                segment->addOutput (history, from + skip, (int) ((juce::int64) piece - skip), output, offset + (size_t) skip, numActive, offline);

            // offline there is no deadline: a chunk nobody holds is computed whole when due
            if (! offline)
                segment->fillInAhead (history, (int) piece);
        }
    }
}

void SpaceTail::prime (const InputHistory& source, juce::int64 from, juce::int64 numSamples, juce::AudioBuffer<float>& scratch) noexcept
{
    jassert (scratch.getNumChannels() == 2);
    const auto end = history.getNumWritten() + numSamples;
    const auto pieceLength = (juce::int64) scratch.getNumSamples();

    for (juce::int64 done = 0; done < numSamples;)
    {
        const auto piece = (int) juce::jmin (pieceLength, numSamples - done);

        for (int channel = 0; channel < 2; ++channel)
            source.read (juce::jmin (channel, source.getNumChannels() - 1), from + done, piece, scratch.getWritePointer (channel));

        history.write (juce::dsp::AudioBlock<const float> (scratch.getArrayOfReadPointers(), 2, (size_t) piece), 0, (size_t) piece);
        done += piece;

        for (auto& segment : segments)
            segment->prime (history, end);
    }
}

bool SpaceTail::computeAhead()
{
    const auto computeChunks = [this]
    {
        bool did = false;
        for (auto& segment : segments)
            did = segment->computeAhead (history) || did;
        return did;
    };

    bool didWork = computeChunks();

    // one partition at a time, keeping up with the chunks in between
    try
    {
        while (spectra->computeNext())
        {
            computeChunks();
            didWork = true;
        }
    }
    catch (const std::bad_alloc&)
    {
        // no scratch for a transform: the chunks that need the partition make their own
    }

    return didWork;
}

bool SpaceTail::stepAhead()
{
    // enough for a chunk of the longest stretch, so one tail never waits long for the next
    constexpr int stepsPerTurn = 64;
    bool didWork = false;

    for (int step = 0; step < stepsPerTurn; ++step)
    {
        // The step due soonest; but a chunk in steps that has used half of its
        // lead goes first, and a chunk with a quarter of its lead left is not
        // started: a worker that cannot keep up leaves the chunks of the
        // shortest leads to the audio thread rather than make it wait for a
        // long one it has begun.
        const auto written = history.getNumWritten();
        TailSegment* soonest = nullptr;
        auto soonestDue = std::numeric_limits<juce::int64>::max();
        bool soonestLate = false;

        for (auto& segment : segments)
        {
            const auto due = segment->nextStepDue (history);
            const auto slack = due - written;
            const bool late = segment->isStepping() && slack < segment->getLead() / 2;

            if (due == std::numeric_limits<juce::int64>::max() || (! segment->isStepping() && slack < segment->getLead() / 4))
                continue;

            if ((late && ! soonestLate) || (late == soonestLate && due < soonestDue))
            {
                soonestDue = due;
                soonest = segment.get();
                soonestLate = late;
            }
        }

        if (soonest == nullptr || ! soonest->stepAhead (history))
            break;

        didWork = true;
    }

    try
    {
        if (spectra->computeNext())
            didWork = true;
    }
    catch (const std::bad_alloc&)
    {
        // no scratch for a transform: the chunks that need the partition make their own
    }

    return didWork;
}

void SpaceTail::dropSteps() noexcept
{
    for (auto& segment : segments)
        segment->dropStep();
}

bool SpaceTail::takeFed() noexcept
{
    const auto written = history.getNumWritten();
    const bool fed = written != seenWritten;
    seenWritten = written;
    return fed;
}

std::chrono::nanoseconds SpaceTail::timeUntilNextChunk() const noexcept
{
    const auto written = history.getNumWritten();
    auto samples = std::numeric_limits<juce::int64>::max();

    for (const auto& segment : segments)
        samples = juce::jmin (samples, segment->samplesUntilNextChunk (written));

    // a second at most: the worker sleeps far less than that anyway
    samples = juce::jmin (samples, (juce::int64) sampleRate);
    return std::chrono::nanoseconds ((juce::int64) ((double) samples * 1.0e9 / sampleRate));
}

bool SpaceTail::wakeWorkerAtNextChunk() noexcept
{
    auto written = history.getNumWritten();
    auto samples = std::numeric_limits<juce::int64>::max();

    for (const auto& segment : segments)
        samples = juce::jmin (samples, segment->samplesUntilNextChunk (written));

    if (segments.empty())
        return true;

    const auto position = written + samples;
    wakePosition.store (position, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_seq_cst);
    written = history.getNumWritten();

    if (written < position)
        return true;

    wakePosition.store (noWake, std::memory_order_relaxed);
    return false;
}

juce::int64 SpaceTail::getChunksComputedByAudioThread() const noexcept
{
    juce::int64 total = 0;
    for (const auto& segment : segments)
        total += segment->getChunksComputed (TailSegment::audioWriter);
    return total;
}

juce::int64 SpaceTail::getLongChunksComputedWhenDue() const noexcept
{
    juce::int64 total = 0;
    for (const auto& segment : segments)
        if (segment->getPartition() >= TailSegment::slicedPartition)
            total += segment->getChunksComputedWhenDue();
    return total;
}

juce::int64 SpaceTail::getChunksFilledIn() const noexcept
{
    juce::int64 total = 0;
    for (const auto& segment : segments)
        total += segment->getChunksFilledIn();
    return total;
}

juce::int64 SpaceTail::getChunksComputedAgain() const noexcept
{
    juce::int64 total = 0;
    for (const auto& segment : segments)
        total += segment->getChunksComputedAgain();
    return total;
}

juce::int64 SpaceTail::getSpectraComputedByAudioThread() const noexcept
{
    juce::int64 total = 0;
    for (const auto& segment : segments)
        total += segment->getSpectraComputed (TailSegment::audioWriter);
    return total;
}

juce::int64 SpaceTail::getChunksComputedByWorker() const noexcept
{
    juce::int64 total = 0;
    for (const auto& segment : segments)
        total += segment->getChunksComputed (TailSegment::workerWriter);
    return total;
}
} // namespace brakvel
