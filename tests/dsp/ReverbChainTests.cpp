// The block chain driven directly, as the processor drives it: the same values
// and engines give the processor's output to the bit, so everything the
// processor adds is the host's side (buses, parameters, state).
#include "ChainHarness.h"

#include <dsp/ReverbChain.h>

#include <gtest/gtest.h>

namespace
{
using brakvel::test::Chain;
using brakvel::test::FixedHost;
using namespace brakvel;

// Sends the same noise through a whole processor and through a bare loader and chain set up from
// that processor's values, then compares every sample exactly.
TEST (ReverbChain, DrivenDirectlyGivesTheProcessorsOutput)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    Chain processor;
    processor.set (ID::reverb, 50.0f);
    processor.set (ID::input, -3.0f);
    processor.set (ID::output, -6.0f);
    processor.setColouredWetPath();
    processor.prepare (rate, blockSize);
    // One reading serves all the blocks, since no parameter moves after this.
    const auto values = ParameterReader ((*processor).apvts).read();

    FixedHost host;
    host.rate = rate;
    SpaceLoader loader (host);
    ReverbChain chain;
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 2 };
    // The loader takes the length as a fraction, so the percentage is scaled. It is prepared with
    // the chain's own spec, before the first block.
    loader.prepare (spec, (int) values.space, values.length * 0.01f);
    chain.prepare (spec);

    auto throughProcessor = test::makeNoise (12 * blockSize, 91);
    auto direct = throughProcessor;
    processor.processInBlocks (throughProcessor, blockSize);

    // The same block size as the processor's run. The signal is 12 whole blocks, so the last one
    // ends exactly at the buffer's end.
    for (int start = 0; start < direct.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (direct.getArrayOfWritePointers(), 2, start, blockSize);
        chain.process (block, values, loader, false);
    }

    // Two silent outputs would also be equal, so the signal must be audible first.
    EXPECT_GT (direct.getMagnitude (0, direct.getNumSamples()), 0.01f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < direct.getNumSamples(); ++i)
            ASSERT_EQ (direct.getSample (channel, i), throughProcessor.getSample (channel, i)) << channel << ", " << i;
}

// Neither the loader nor the chain is prepared here. The reverb is at full, so a chain that did
// process would visibly replace the noise.
TEST (ReverbChain, LeavesTheBlockAsItIsBeforePreparation)
{
    FixedHost host;
    SpaceLoader loader (host);
    ReverbChain chain;
    auto block = test::makeNoise (64, 3);
    const auto original = block;

    ParameterValues values {};
    values.reverb = 100.0f;
    chain.process (block, values, loader, false);

    EXPECT_EQ (test::largestDifference (block, original), 0.0f);
}
} // namespace
