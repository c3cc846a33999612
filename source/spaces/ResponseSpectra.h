#pragma once

#include "Fft.h"

#include <atomic>
#include <memory>
#include <vector>

namespace brakvel
{
// The spectra of one normalised response as an engine cuts it: a list of pieces
// [start, end), each convolved in partitions of its own size (the head first,
// then the tail's stretches). Partition p of a piece holds response samples
// [start + p B, start + (p + 1) B) of the first two channels (the first for both
// when mono), scaled by the inverse transform's 1 / (2 B) and transformed as a
// pair, [channel][bin] with bins padded to a multiple of 16.
//
// Engines of the same space, length, rate and partitioning share one set
// (reference-counted; see SpectraCache). Every partition is written once and
// never changes after: the near ones, which the audio needs within
// `nearHorizon` output samples of an engine's start, in the constructor; the
// far ones afterwards, by whichever thread claims each first (the tail worker,
// which does it right after the engine is built). A thread that needs a far
// partition another is still computing computes its own copy to the same bits
// and waits for nobody.
class ResponseSpectra
{
public:
    struct Piece
    {
        int start, end, partition;
    };

    // Output samples from an engine's start within which every partition it reads is computed at once.
    static constexpr int nearHorizon = 32768;

    ResponseSpectra (juce::AudioBuffer<float>&& normalisedResponse, std::vector<Piece> pieces);

    int getLength() const noexcept { return length; }
    int getNumPieces() const noexcept { return (int) pieces.size(); }
    const Piece& getPiece (int piece) const noexcept { return pieces[(size_t) piece].piece; }
    int getNumPartitions (int piece) const noexcept { return pieces[(size_t) piece].numPartitions; }
    size_t getBinStride (int piece) const noexcept { return pieces[(size_t) piece].binStride; }

    // Floats from one channel's half spectrum to the next for a partition of
    // this size: its partition + 1 bins, rounded up to 16 so each channel starts aligned.
    static constexpr size_t binStrideFor (int partition) noexcept { return (size_t) (partition + 1 + 15) & ~(size_t) 15; }

    // Partition `part`'s spectrum of one channel; read it only once isReady.
    const float* re (int piece, int part, int channel) const noexcept { return pieces[(size_t) piece].re.get() + offset (piece, part, channel); }
    const float* im (int piece, int part, int channel) const noexcept { return pieces[(size_t) piece].im.get() + offset (piece, part, channel); }

    bool isComplete() const noexcept { return numPending.load (std::memory_order_acquire) == 0; }
    bool isReady (int piece, int part) const noexcept
    {
        return pieces[(size_t) piece].states[(size_t) part].load (std::memory_order_acquire) == ready;
    }

    // Any thread, no waiting, no allocation: makes the partition ready if no
    // other thread has claimed it, and returns whether it is ready now. When it
    // is not, its spectrum can be had from computeCopy.
    bool claimAndCompute (int piece, int part, TransformBuffer& in, TransformBuffer& out) noexcept;

    // Any thread: the partition's spectrum into re[channel * binStride ...] and
    // im[...], the same bits as the shared one. Scratch: transforms of 2 B.
    void computeCopy (int piece, int part, TransformBuffer& in, TransformBuffer& out, float* re, float* im) const noexcept;

    // Not the audio thread: computes the pending partition needed soonest.
    // Returns false when nothing was left to claim.
    bool computeNext();

    // For tests: partitions computed in the constructor.
    int getNumNearPartitions() const noexcept { return numNear; }

private:
    enum State
    {
        pending,
        claimed,
        ready
    };

    struct PieceData
    {
        Piece piece;
        int numPartitions;
        size_t binStride;
        std::shared_ptr<const ComplexFft> fft;
        juce::HeapBlock<float> re, im; // [part][channel][bin]
        std::unique_ptr<std::atomic<int>[]> states;
    };

    size_t offset (int piece, int part, int channel) const noexcept
    {
        return ((size_t) part * 2 + (size_t) channel) * pieces[(size_t) piece].binStride;
    }

    void transform (int piece, int part, TransformBuffer& in, TransformBuffer& out, float* re0, float* im0, float* re1, float* im1) const noexcept;

    const juce::AudioBuffer<float> response;
    const int length;
    std::vector<PieceData> pieces;
    // the far partitions, soonest needed first
    std::vector<std::pair<int, int>> farOrder;
    std::atomic<int> numPending { 0 };
    int numNear = 0;
};

// Key of a shared set of spectra: what the response and its cut depend on.
struct SpectraKey
{
    int spaceIndex;
    float lengthFraction;
    double sampleRate;
    int maximumBlock, firstPartition;
    // what the response was made from beyond the space (an imported file); 0 for the catalogue
    juce::uint64 content = 0;

    bool operator<(const SpectraKey& other) const noexcept;
};

// The sets of spectra alive in the process, by key. Holds none itself: a set
// lives as long as an engine uses it, and goes with the last one, on the thread
// that destroys that engine (never the audio thread).
namespace SpectraCache
{
std::shared_ptr<ResponseSpectra> find (const SpectraKey& key);
// Stores the set unless one for the key appeared meanwhile; returns the one to use.
std::shared_ptr<ResponseSpectra> store (const SpectraKey& key, std::shared_ptr<ResponseSpectra> spectra);
} // namespace SpectraCache
} // namespace brakvel
