#include "OutputChecks.h"
#include "StateFixtures.h"

using namespace brakvel;
using namespace brakvel::reliability;

// The processor itself (no VST3 wrapper in between), so blocks longer than the
// prepared size can be handed to it: through a VST3 host the wrapper's own
// buffers are sized by the host's promise and such a block never reaches us.
TEST (HostileBlocks, EveryRateAndBlockSizeIncludingLongerThanPrepared)
{
    const double rates[] = { 1234.5678, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 352800.0 };
    const int fixedSizes[] = { 0, 1, 7, 64, 480, 512, 2048, 4096 };
    juce::Random random (2024);

    BrakvelAudioProcessor processor;
    juce::AudioBuffer<float> storage (2, 8191);
    juce::MidiBuffer midi;

    for (auto rate : rates)
    {
        SCOPED_TRACE (rate);

        // a short space and every stage on; prepared twice, without a release between
        writeAll (processor, settingsA);
        processor.prepareToPlay (rate, 2048);
        processor.prepareToPlay (rate, 480);

        std::vector<int> sizes (std::begin (fixedSizes), std::end (fixedSizes));
        for (int i = 0; i < 24; ++i)
            sizes.push_back (random.nextInt (8192));

        for (auto size : sizes)
        {
            for (auto* id : parameterOrder)
                if (id != ID::space && id != ID::length && random.nextInt (3) == 0)
                    processor.apvts.getParameter (id)->setValueNotifyingHost (random.nextFloat());

            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, size);
            fillWithNoise (block, random);
            processor.processBlock (block, midi);
            ASSERT_TRUE (isCleanOutput (block)) << "block of " << size << ": " << describeOutput (block);
        }

        processor.releaseResources();
    }
}
