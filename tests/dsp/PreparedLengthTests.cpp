// A project saved with a short Length: the first block after preparation
// already convolves with the cut response, and nothing is rebuilt.

#include "ChainHarness.h"

#include <spaces/EngineWatch.h>
#include <spaces/ImpulseResponse.h>

#include <gtest/gtest.h>

namespace
{
using namespace brakvel;
using brakvel::test::Chain;

// The state a processor saves at this Length, given in percent, taken from a throwaway chain that
// is never prepared. The chain under test gets its settings only through this state, so what the
// comparison relies on is set here: fully wet, 1 ms of pre-delay, full width.
juce::MemoryBlock savedState (float length)
{
    Chain source;
    source.setCleanWetPath();
    source.set (ID::reverb, 100.0f);
    source.set (ID::predelay, 1.0f);
    source.set (ID::width, 100.0f);
    source.set (ID::length, length);
    juce::MemoryBlock state;
    source->getStateInformation (state);
    return state;
}
} // namespace

TEST (PreparedLength, RestoredLengthIsInTheFirstBlock)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int delay = 48; // the pre-delay of 1 ms

    for (float length : { 10.0f, 55.0f })
    {
        SCOPED_TRACE (length);
        // Length is a percentage in the parameters but a fraction here: 55 becomes 0.55.
        const auto cut = prepareResponse (test::tinCan, length * 0.01f);
        ASSERT_TRUE (cut.has_value());
        const float scale = test::frameworkNormalisation (*cut);

        test::EngineWatch watch;
        Chain chain;
        const auto state = savedState (length);
        // The state goes in before prepare, so that preparation can build with the restored
        // length. In the other order this would test a length change on a prepared chain.
        chain->setStateInformation (state.getData(), (int) state.getSize());
        chain.prepare (rate, blockSize);
        // Read after preparation and compared after the last block, so builds made while preparing
        // do not count against the test.
        const int builds = watch.builds();
        EXPECT_EQ (chain->getSpaceLoader().getEngineSlots().getActiveResponseLength(), cut->getNumSamples());

        // Two blocks more than the delayed response needs, so the silence after its cut end is
        // compared too.
        const int total = delay + cut->getNumSamples() + 2 * blockSize;
        auto output = test::makeSilence (total);
        // A unit impulse on both channels, processed in place: the buffer then holds the response
        // itself.
        output.setSample (0, 0, 1.0f);
        output.setSample (1, 0, 1.0f);

        // the first block asks for no rebuild
        juce::AudioBuffer<float> first (output.getArrayOfWritePointers(), 2, 0, blockSize);
        chain.process (first);
        EXPECT_EQ (chain->getSpaceLoader().getPendingIR(), -1);
        EXPECT_FALSE (chain->getSpaceLoader().isLoading());

        juce::AudioBuffer<float> rest (output.getArrayOfWritePointers(), 2, blockSize, total - blockSize);
        chain.processInBlocks (rest, blockSize);
        EXPECT_EQ (watch.builds(), builds);
        EXPECT_FALSE (chain->getSpaceLoader().getEngineSlots().snapshot().hasRetired);

        // the cut response, delayed, from the very first sample
        float worst = 0.0f;
        int worstAt = -1;

        for (int channel = 0; channel < 2; ++channel)
        {
            // A mono response is expected on both channels: with one channel, jmin (1, 0) picks
            // channel 0 for the right side.
            const int responseChannel = juce::jmin (channel, cut->getNumChannels() - 1);

            for (int i = 0; i < total; ++i)
            {
                // Position within the response: output sample 48 is its sample 0, and the samples
                // before it give a negative k and must be silent.
                const int k = i - delay;
                const float expected = (k >= 0 && k < cut->getNumSamples()) ? cut->getSample (responseChannel, k) * scale : 0.0f;
                const float error = std::abs (output.getSample (channel, i) - expected);

                if (error > worst)
                {
                    worst = error;
                    worstAt = i;
                }
            }
        }

        // The tolerance grows with the framework's scale, so both lengths are held to the same
        // relative error.
        EXPECT_LT (worst, 1.0e-5f * scale) << "at sample " << worstAt;
    }
}
