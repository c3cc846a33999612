/*
 * Takes processors through construction, preparation, release and destruction, and checks what the
 * space loader and the host-facing methods report at each stage. The tail test follows a space
 * change all the way: the parameter is set, the loader finishes its work, and the next processed
 * block brings the new engine into use.
 */
#include "PluginProcessor.h"
#include "ProcessorDriver.h"
#include "Spaces.h"

#include <gtest/gtest.h>

TEST (Lifecycle, ConstructAndDestroyWithoutPreparing)
{
    auto processor = std::make_unique<BrakvelAudioProcessor>();
    EXPECT_FALSE (processor->getSpaceLoader().isPreparedForPlayback());
    // -1 stands for no space, both for the current one and for the pending one.
    EXPECT_EQ (processor->getSpaceLoader().getCurrentSpace(), -1);
    EXPECT_EQ (processor->getSpaceLoader().getPendingIR(), -1);
    processor.reset();
}

TEST (Lifecycle, ReleaseTwiceIsHarmless)
{
    BrakvelAudioProcessor processor;
    // Release comes once before any preparation and later twice in a row; neither may depend on a
    // matching prepareToPlay.
    processor.releaseResources();
    processor.prepareToPlay (44100.0, 512);
    EXPECT_TRUE (processor.getSpaceLoader().isPreparedForPlayback());
    processor.releaseResources();
    processor.releaseResources();
    EXPECT_FALSE (processor.getSpaceLoader().isPreparedForPlayback());
    // Release also lets go of the current engine, not just the prepared flag.
    EXPECT_FALSE (processor.getSpaceLoader().getEngineSlots().snapshot().hasCurrent);
}

TEST (Lifecycle, HostFacingAnswers)
{
    BrakvelAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Brakvel");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // a named program: validators reject a program list whose only entry has no name
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (1), "");
    // There is one program, so the request for index 3 leaves the current index at 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (Lifecycle, TailCoversTheCurrentResponseAndThePreDelay)
{
    BrakvelAudioProcessor processor;
    // before preparation: the longest response at 44.1 kHz
    EXPECT_NEAR (processor.getTailLengthSeconds(), brakvel::spaceFacts[brakvel::test::longest].frames / 44100.0 + BrakvelAudioProcessor::tailMarginSeconds, 1e-9);

    // A host sets a choice by its position from 0 to 1, so an index is divided by the last index.
    const float lastSpace = (float) (brakvel::numSpaces - 1);
    processor.apvts.getParameter ("space")->setValueNotifyingHost ((float) brakvel::test::tinCan / lastSpace); // 2,313 frames
    processor.prepareToPlay (48000.0, 512);
    // Preparation moves the tail to the current response and the real rate: 2313 / 48000 is about
    // 0.048 seconds before the margin.
    EXPECT_NEAR (processor.getTailLengthSeconds(), 2313.0 / 48000.0 + BrakvelAudioProcessor::tailMarginSeconds, 1e-9);

    // a new space counts once its engine is in use
    processor.apvts.getParameter ("space")->setValueNotifyingHost ((float) brakvel::test::longest / lastSpace);
    // Both steps are needed: the wait lets the loader finish, and the block after it makes the
    // switch. Without the block the tail would still be that of the short response. The new one
    // lasts 421596 / 48000, about 8.78 seconds.
    ASSERT_TRUE (brakvel::test::waitForLoader (processor));
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    EXPECT_NEAR (processor.getTailLengthSeconds(), 421596.0 / 48000.0 + BrakvelAudioProcessor::tailMarginSeconds, 1e-9);
}
