#include "EngineTestUtils.h"

using namespace brakvel;
using namespace brakvel::test;

// With the worker held up, the audio thread fills in the chunks of the long
// partitions a slice at a time over the blocks before they are due instead of
// computing each whole in the block where it is due, and the result is the same
// to the bit as an engine whose audio thread computes every chunk when due.
TEST (FillIn, ALateWorkersLongChunksAreComputedInSlicesToTheSameBits)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;
    const auto spec = makeSpec (rate, blockSize);

    EngineFactory dueFactory;
    dueFactory.setNonRealtime (true); // the audio thread computes each chunk when due
    auto whenDue = dueFactory.build (longest, 1.0f, spec, 1);

    const StalledWorkers stalled;
    EngineFactory lateFactory;
    auto late = lateFactory.build (longest, 1.0f, spec, 2);
    ASSERT_NE (whenDue, nullptr);
    ASSERT_NE (late, nullptr);

    juce::Random random (3);
    juce::AudioBuffer<float> input (2, blockSize), outDue (2, blockSize), outLate (2, blockSize);
    const int numBlocks = (int) (8.0 * rate / blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (channel, i, b < numBlocks / 2 ? 0.5f * (random.nextFloat() - 0.5f) : 0.0f);

        outDue.clear();
        outLate.clear();
        juce::dsp::AudioBlock<const float> in (input);
        juce::dsp::AudioBlock<float> dueBlock (outDue), lateBlock (outLate);
        whenDue->process (in, dueBlock);
        late->process (in, lateBlock);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (outLate.getSample (channel, i), outDue.getSample (channel, i)) << "block " << b << ", sample " << i;
    }

    ASSERT_NE (late->getTail(), nullptr);
    EXPECT_GT (late->getTail()->getChunksFilledIn(), 10);
    EXPECT_EQ (late->getTail()->getLongChunksComputedWhenDue(), 0) << "a long chunk was left whole to the block where it was due";
    EXPECT_GT (whenDue->getTail()->getLongChunksComputedWhenDue(), 10) << "the reference computed its chunks when due";
}
