#include <dsp/OutputGain.h>
#include <dsp/RunLength.h>

#include <gtest/gtest.h>

namespace
{
// The stage works its ramp out a run of samples at a time and then scales each
// channel: every sample comes out as it would scaled by the framework's ramp one
// sample at a time, to the bit, through targets that move in the middle of a
// ramp, blocks shorter and longer than a run and blocks of one to three channels.
TEST (OutputGain, RampedBlocksMatchTheRampSampleBySampleToTheBit)
{
    constexpr double rate = 48000.0;

    for (int blockSize : { 1, brakvel::runLength - 1, brakvel::runLength, brakvel::runLength + 1, 500, 2048 })
    {
        for (int numChannels : { 1, 2, 3 })
        {
            SCOPED_TRACE (testing::Message() << "blocks of " << blockSize << ", " << numChannels << " channels");
            brakvel::OutputGain stage;
            stage.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) numChannels });
            juce::SmoothedValue<float> ramp { 1.0f };
            ramp.reset (rate, 2.0 * blockSize / rate);

            juce::Random random (3);
            juce::AudioBuffer<float> buffer (numChannels, blockSize);

            for (int block = 0; block < 40 + 8000 / blockSize; ++block)
            {
                // a new target every few blocks, often before the last ramp has ended
                if (block % 3 == 0)
                {
                    const float target = random.nextFloat() * 2.0f;
                    stage.setGain (target);
                    ramp.setTargetValue (target);
                }

                for (int channel = 0; channel < numChannels; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
                juce::AudioBuffer<float> expected;
                expected.makeCopyOf (buffer);

                for (int i = 0; i < blockSize; ++i)
                {
                    const float gain = ramp.getNextValue();
                    for (int channel = 0; channel < numChannels; ++channel)
                        expected.setSample (channel, i, expected.getSample (channel, i) * gain);
                }

                stage.process (juce::dsp::AudioBlock<float> (buffer));

                for (int channel = 0; channel < numChannels; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ (buffer.getSample (channel, i), expected.getSample (channel, i))
                            << "block " << block << ", channel " << channel << ", sample " << i;
            }
        }
    }
}
} // namespace
