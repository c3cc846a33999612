#include "spaces/SpaceTail.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace brakvel;

namespace
{
constexpr int block = 512;

// The response's spectra, cut as an engine for 512-sample blocks cuts them.
std::shared_ptr<ResponseSpectra> makeSpectra (int length)
{
    juce::Random random (17);
    juce::AudioBuffer<float> response (2, length);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            response.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f) * std::exp (-(float) i / 12000.0f));

    const auto layout = chooseLayout (length, block);
    std::vector<ResponseSpectra::Piece> pieces { { 0, layout.headLength, block } };

    for (const auto& stretch : layout.stretches)
        pieces.push_back ({ stretch.start, stretch.end, stretch.partition });

    return std::make_shared<ResponseSpectra> (std::move (response), std::move (pieces));
}
} // namespace

// The worker at its very front: it computes a chunk the moment the audio
// thread has written the chunk's last input, before that thread reads the
// block's output. The chunk then written is the latest the worker can reach
// while the oldest chunk being played is still read, so their outputs must not
// share a slot. Played against a segment whose audio thread computes every
// chunk itself when due: the same bits.
TEST (TailSegment, WorkerAtItsFrontLeavesTheChunkBeingPlayedAlone)
{
    const auto spectra = makeSpectra (40000);
    ASSERT_GE (spectra->getNumPieces(), 3);

    for (int piece = 1; piece < spectra->getNumPieces(); ++piece)
    {
        SCOPED_TRACE (testing::Message() << "partitions of " << spectra->getPiece (piece).partition);
        TailSegment alone (spectra, piece, block), withWorker (spectra, piece, block);
        InputHistory aloneInput (2, 1 << 17), workerInput (2, 1 << 17);
        const auto start = (juce::int64) alone.getStart();

        juce::Random random (5);
        juce::AudioBuffer<float> input (2, block), aloneOut (2, block), workerOut (2, block);

        for (int b = 0; b < 40000 / block + 8; ++b)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < block; ++i)
                    input.setSample (channel, i, random.nextFloat() - 0.5f);

            aloneOut.clear();
            workerOut.clear();
            const juce::dsp::AudioBlock<const float> in (input);
            juce::dsp::AudioBlock<float> aloneBlock (aloneOut), workerBlock (workerOut);

            // as SpaceTail::process: output sample n carries y'[n - start]
            const auto position = aloneInput.getNumWritten();
            const auto from = position - start;
            const auto skip = from < 0 ? juce::jmin ((juce::int64) block, -from) : (juce::int64) 0;

            aloneInput.write (in, 0, (size_t) block);
            workerInput.write (in, 0, (size_t) block);
            withWorker.computeAhead (workerInput);

            if (skip < block)
            {
                alone.addOutput (aloneInput, from + skip, (int) (block - skip), aloneBlock, (size_t) skip, 2);
                withWorker.addOutput (workerInput, from + skip, (int) (block - skip), workerBlock, (size_t) skip, 2);
            }

            for (int channel = 0; channel < 2; ++channel)
                ASSERT_EQ (std::memcmp (aloneOut.getReadPointer (channel), workerOut.getReadPointer (channel), sizeof (float) * block), 0)
                    << "block " << b << ", channel " << channel;
        }

        EXPECT_GE (withWorker.getChunksComputed (TailSegment::workerWriter), 4);
        EXPECT_EQ (withWorker.getChunksComputed (TailSegment::audioWriter), 0);
        EXPECT_EQ (alone.getChunksComputed (TailSegment::workerWriter), 0);
    }
}
