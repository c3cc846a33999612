/*
 * Cuts a response into partitions, transforms them, and shares the finished set between engines
 * through a cache of weak references. The constructor computes what is due soon and lists the rest
 * in `farOrder`, which `computeNext` works through. A far partition's state moves from pending to
 * claimed to ready, and only the thread that made the claim writes its spectrum. The response
 * itself stays in memory, since `computeCopy` and the far partitions transform from it later.
 */
#include "ResponseSpectra.h"

#include "TouchPages.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace brakvel
{
ResponseSpectra::ResponseSpectra (juce::AudioBuffer<float>&& normalisedResponse, std::vector<Piece> pieceList)
    : response (std::move (normalisedResponse)),
      length (response.getNumSamples())
{
    struct Far
    {
        int due, piece, part;
    };
    std::vector<Far> far;

    for (const auto& piece : pieceList)
    {
        jassert (juce::isPowerOfTwo (piece.partition) && piece.end > piece.start && piece.end <= length);

        PieceData data;
        data.piece = piece;
        // Rounds up: a piece of 1000 samples in partitions of 256 has 4, the last holding 232.
        data.numPartitions = (piece.end - piece.start + piece.partition - 1) / piece.partition;
        data.binStride = binStrideFor (piece.partition);
        data.fft = ComplexFft::forSize (2 * piece.partition);
        // every partition is written before it is read: no clearing, the pages only mapped here
        data.re.malloc ((size_t) data.numPartitions * 2 * data.binStride);
        data.im.malloc ((size_t) data.numPartitions * 2 * data.binStride);
        touchPages (data.re.get(), (size_t) data.numPartitions * 2 * data.binStride);
        touchPages (data.im.get(), (size_t) data.numPartitions * 2 * data.binStride);
        // The states get their first values in the loop below, which visits every partition.
        data.states.reset (new std::atomic<int>[(size_t) data.numPartitions]);
        pieces.push_back (std::move (data));
    }

    for (int piece = 0; piece < (int) pieces.size(); ++piece)
    {
        auto& data = pieces[(size_t) piece];
        TransformBuffer in ((size_t) (2 * data.piece.partition)), out ((size_t) (2 * data.piece.partition));

        for (int part = 0; part < data.numPartitions; ++part)
        {
            // chunk k of a piece plays from start + k B and reads partitions 0 .. k
            const int due = data.piece.start + part * data.piece.partition;

            // The first piece is computed here whatever its length, because the head reads it
            // without checking `isReady`. For a later piece starting at 8192 in partitions of
            // 8192, parts 0 to 2 are due by 24576 and computed now; part 3, due at 32768, is left
            // pending.
            if (piece == 0 || due < nearHorizon)
            {
                transform (piece, part, in, out,
                           data.re.get() + offset (piece, part, 0), data.im.get() + offset (piece, part, 0),
                           data.re.get() + offset (piece, part, 1), data.im.get() + offset (piece, part, 1));
                // Relaxed order is enough while the constructor runs, as no other thread has the
                // object yet.
                data.states[(size_t) part].store (ready, std::memory_order_relaxed);
                ++numNear;
            }
            else
            {
                data.states[(size_t) part].store (pending, std::memory_order_relaxed);
                far.push_back ({ due, piece, part });
            }
        }
    }

    // soonest due first; among equals, in the order they were listed (piece, then part)
    std::sort (far.begin(), far.end(), [] (const Far& a, const Far& b)
               { return std::tie (a.due, a.piece, a.part) < std::tie (b.due, b.piece, b.part); });

    for (const auto& entry : far)
        farOrder.emplace_back (entry.piece, entry.part);

    numPending.store ((int) far.size(), std::memory_order_release);
}

void ResponseSpectra::transform (int piece, int part, TransformBuffer& in, TransformBuffer& out,
                                 float* re0, float* im0, float* re1, float* im1) const noexcept
{
    const auto& data = pieces[(size_t) piece];
    const int partition = data.piece.partition;
    const int fftSize = 2 * partition;
    const int from = data.piece.start + part * partition;
    // The last partition of a piece may be short. Whatever lies beyond `count` is filled with
    // zeros, and that includes at least the whole second half, the padding overlap-save needs.
    const int count = juce::jmin (partition, data.piece.end - from);
    const auto* left = response.getReadPointer (0, from);
    // A mono response gives its only channel to both sides.
    const auto* right = response.getReadPointer (juce::jmin (1, response.getNumChannels() - 1), from);
    // the transforms are unscaled: the response carries the inverse's 1 / size
    const float inverseScale = 1.0f / (float) fftSize;

    for (int i = 0; i < fftSize; ++i)
        in[(size_t) i] = i < count ? Complex { left[i] * inverseScale, right[i] * inverseScale } : Complex {};

    data.fft->forwardPair (in.get(), out.get(), re0, im0, re1, im1);
}

bool ResponseSpectra::claimAndCompute (int piece, int part, TransformBuffer& in, TransformBuffer& out) noexcept
{
    auto& data = pieces[(size_t) piece];
    auto& state = data.states[(size_t) part];
    int expected = pending;

    // Of several threads, one wins the exchange. For the others `expected` now holds the state
    // found: ready returns true, and the acquire order makes the finished spectrum visible;
    // claimed returns false, as its data is still being written.
    if (! state.compare_exchange_strong (expected, claimed, std::memory_order_acquire))
        return expected == ready;

    transform (piece, part, in, out,
               data.re.get() + offset (piece, part, 0), data.im.get() + offset (piece, part, 0),
               data.re.get() + offset (piece, part, 1), data.im.get() + offset (piece, part, 1));
    // Published only after both channels are written, so a thread that reads ready with acquire
    // order also sees the whole spectrum. The count drops after that, so `isComplete` cannot turn
    // true before every partition is ready.
    state.store (ready, std::memory_order_release);
    numPending.fetch_sub (1, std::memory_order_acq_rel);
    return true;
}

void ResponseSpectra::computeCopy (int piece, int part, TransformBuffer& in, TransformBuffer& out, float* re, float* im) const noexcept
{
    const auto stride = pieces[(size_t) piece].binStride;
    // Touches neither the state nor the shared arrays, so it can run while another thread computes
    // the same partition. The right channel starts one stride in, at float 80 for a partition of
    // 64.
    transform (piece, part, in, out, re, im, re + stride, im + stride);
}

bool ResponseSpectra::computeNext()
{
    if (isComplete())
        return false;

    for (const auto& [piece, part] : farOrder)
    {
        // Passing over taken partitions here avoids allocating buffers for them; the claim below
        // still decides, as another thread may get in between.
        if (pieces[(size_t) piece].states[(size_t) part].load (std::memory_order_acquire) != pending)
            continue;

        const auto size = (size_t) (2 * pieces[(size_t) piece].piece.partition);
        TransformBuffer in (size), out (size);

        // Also true if another thread finished this partition since the check above. If it is
        // merely claimed, the search goes on to the next one.
        if (claimAndCompute (piece, part, in, out))
            return true;
    }

    // Others may still be computing what they claimed, so false does not mean that `isComplete`
    // holds.
    return false;
}

//==============================================================================
bool SpectraKey::operator<(const SpectraKey& other) const noexcept
{
    // The floating-point fields compare exactly, so lengths that differ in the last bit are
    // different keys and share nothing.
    return std::tie (spaceIndex, lengthFraction, sampleRate, maximumBlock, firstPartition, content)
           < std::tie (other.spaceIndex, other.lengthFraction, other.sampleRate, other.maximumBlock, other.firstPartition, other.content);
}

namespace
{
// Guards `cache`, which both `find` and `store` change.
std::mutex cacheMutex;
std::map<SpectraKey, std::weak_ptr<ResponseSpectra>> cache;
} // namespace

std::shared_ptr<ResponseSpectra> SpectraCache::find (const SpectraKey& key)
{
    const std::lock_guard<std::mutex> lock (cacheMutex);

    // drops the entries whose set has gone with its last engine
    for (auto it = cache.begin(); it != cache.end();)
        it = it->second.expired() ? cache.erase (it) : std::next (it);

    const auto it = cache.find (key);
    // The last owner may let go after the sweep above, in which case `lock` gives null, the same
    // as for an unknown key.
    return it != cache.end() ? it->second.lock() : nullptr;
}

std::shared_ptr<ResponseSpectra> SpectraCache::store (const SpectraKey& key, std::shared_ptr<ResponseSpectra> spectra)
{
    const std::lock_guard<std::mutex> lock (cacheMutex);
    auto& entry = cache[key];

    // Two threads can both miss in `find` and each build a set. The first one stored wins, and the
    // second caller must go on with the set returned here, not its own. A new or expired entry
    // locks to null and is filled below.
    if (auto existing = entry.lock())
        return existing;

    entry = spectra;
    return spectra;
}
} // namespace brakvel
