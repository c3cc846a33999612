#include "AllocationCounter.h"
#include "ProcessorDriver.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

using namespace brakvel;
using namespace brakvel::test;

// The audio thread with an imported response: playing it, crossfading into it
// and out of it to a space, and the length moving under it allocate nothing.
TEST (RealtimeSafety, AnImportedResponseAndTheSwitchesAroundItAllocateNothing)
{
    juce::TemporaryFile file (".flac");
    {
        juce::AudioBuffer<float> response (2, 24000);
        juce::Random random (9);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < response.getNumSamples(); ++i)
                response.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 6000.0f));
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (file.getFile().createOutputStream().release(), 48000.0, 2, 24, {}, 5));
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }

    constexpr int blockSize = 256;
    BrakvelAudioProcessor processor;
    processor.prepareToPlay (44100.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // blocks with a little signal, counted on this (the audio) thread
    auto countedBlocks = [&] (int count)
    {
        AllocationTally tally;
        {
            ScopedAllocationCount counter;
            for (int i = 0; i < count; ++i)
            {
                buffer.clear();
                buffer.setSample (0, 0, 0.5f);
                buffer.setSample (1, 0, 0.5f);
                processor.processBlock (buffer, midi);
            }
            tally = counter.tally();
        }
        return tally.allocations + tally.deallocations;
    };

    // the loader builds on its thread; the blocks pick the engine up and crossfade
    ASSERT_TRUE (processor.getResponseImporter().importFileNow (file.getFile()).error.isEmpty());
    ASSERT_TRUE (waitForLoader (processor));
    EXPECT_EQ (countedBlocks (20), 0) << "into the imported response";
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, SpaceLoader::importedSpace);

    setPlain (processor, ID::space, 3.0f);
    ASSERT_TRUE (waitForLoader (processor));
    EXPECT_EQ (countedBlocks (20), 0) << "out of it to a space";
    processor.getSpaceLoader().pollLoader(); // the message thread destroys what was retired

    processor.getResponseImporter().pickImported();
    ASSERT_TRUE (waitForLoader (processor));
    EXPECT_EQ (countedBlocks (20), 0) << "back into it";

    // a new length while it plays: the block only records the request
    setPlain (processor, ID::length, 50.0f);
    EXPECT_EQ (countedBlocks (1), 0) << "the length moving";
    processor.getSpaceLoader().pollLoader();
    ASSERT_TRUE (waitForLoader (processor));
    EXPECT_EQ (countedBlocks (20), 0) << "the shortened response coming in";
}
