// Space changes made on the message thread, failed builds and a full retirement
// queue: what reaches the message thread, the loader and the audio thread.

#include "EngineTestUtils.h"
#include "EngineWatch.h"

using namespace brakvel;
using namespace brakvel::test;

namespace
{
void pick (BrakvelAudioProcessor& processor, int space)
{
    processor.apvts.getParameter (ID::space)->setValueNotifyingHost (spaceNormalised (space));
}

juce::MemoryBlock stateWithSpace (int space)
{
    BrakvelAudioProcessor source;
    pick (source, space);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

// Processes blocks (waiting a little between them, as a host's audio
// callback does) until the engine of `space` is current and nothing is
// retired. Returns the blocks it took, or -1.
int blocksUntilInstalled (BrakvelAudioProcessor& processor, int space, int blockSize)
{
    for (int block = 0; block < 4000; ++block)
    {
        const auto state = processor.getSpaceLoader().getEngineSlots().snapshot();

        if (state.currentSpace == space && ! state.hasRetired && ! state.hasParked)
            return block;

        processSilence (processor, 1, blockSize);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return -1;
}

// A block of a steady stereo signal, so that the engines have something to convolve.
float wetLevel (BrakvelAudioProcessor& processor, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float level = 0.0f;

    for (int i = 0; i < 8; ++i)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (channel, n, 0.5f * std::sin (0.05f * (float) n));

        processor.processBlock (buffer, midi);
        level = juce::jmax (level, buffer.getMagnitude (0, blockSize));
    }

    return level;
}
} // namespace

TEST (LoaderPick, MessageThreadPickStartsTheLoaderAtOnceAndCrossfades)
{
    EngineWatch watch;
    BrakvelAudioProcessor processor;
    pick (processor, tinCan);
    processor.prepareToPlay (44100.0, 256);
    const auto messageThread = std::this_thread::get_id();
    const int buildsAfterPreparing = watch.builds();

    pick (processor, cardboard);

    // nothing was built here; the request went to the loader without a poll
    EXPECT_EQ (watch.buildsOn (messageThread), buildsAfterPreparing);
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), -1);
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, tinCan);

    ASSERT_TRUE (waitForLoader (processor));
    EXPECT_EQ (watch.builds(), buildsAfterPreparing + 1);
    EXPECT_TRUE (processor.getSpaceLoader().getEngineSlots().snapshot().hasParked);

    processSilence (processor, 1, 256);
    const auto state = processor.getSpaceLoader().getEngineSlots().snapshot();
    EXPECT_EQ (state.currentSpace, cardboard);
    EXPECT_EQ (state.retiredSpace, tinCan);
    EXPECT_EQ (state.xfadeSteps, crossfadeSamples (44100.0));
    EXPECT_EQ (state.xfadeCountdown, crossfadeSamples (44100.0) - 256);
}

TEST (LoaderPick, APickDuringABuildIsBuiltWhenItEndsWithoutAPoll)
{
    EngineWatch watch;
    BrakvelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const auto messageThread = std::this_thread::get_id();
    const int buildsAfterPreparing = watch.builds();

    pick (processor, longest);
    pick (processor, closet); // most likely while the first build runs

    // the loader goes on with the later pick by itself: no pollLoader here
    EXPECT_TRUE (waitUntil ([&]
                            { return processor.getSpaceLoader().getPendingIR() < 0; }));
    ASSERT_TRUE (waitForLoader (processor));
    EXPECT_EQ (blocksUntilInstalled (processor, closet, 512) >= 0, true);
    EXPECT_EQ (watch.buildsOn (messageThread), buildsAfterPreparing);
}

TEST (LoaderPick, RestoredStateSwitchesAtOnce)
{
    BrakvelAudioProcessor processor;
    pick (processor, tinCan);
    processor.prepareToPlay (44100.0, 256);

    const auto state = stateWithSpace (cardboard);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    // built when the call returns, nothing left to build, and the next block plays it without a crossfade
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), -1);
    EXPECT_TRUE (processor.getSpaceLoader().getEngineSlots().snapshot().hasParked);
    processSilence (processor, 1, 256);
    const auto slots = processor.getSpaceLoader().getEngineSlots().snapshot();
    EXPECT_EQ (slots.currentSpace, cardboard);
    EXPECT_EQ (slots.xfadeCountdown, 0);
    EXPECT_FALSE (processor.getSpaceLoader().isLoading());
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), -1);
}

TEST (LoaderPick, OfflineAPickLandsOnTheNextBlock)
{
    EngineWatch watch;
    BrakvelAudioProcessor processor;
    processor.setNonRealtime (true);
    pick (processor, tinCan);
    processor.prepareToPlay (44100.0, 512);

    pick (processor, cardboard);
    EXPECT_FALSE (processor.getSpaceLoader().isLoading()); // no loader: the bounce must not depend on its timing
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), cardboard);
    processor.getSpaceLoader().pollLoader(); // nor on the poller's
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), cardboard);

    processSilence (processor, 1, 512);
    const auto state = processor.getSpaceLoader().getEngineSlots().snapshot();
    EXPECT_EQ (state.currentSpace, cardboard);
    EXPECT_EQ (state.retiredSpace, tinCan);
    EXPECT_EQ (state.xfadeCountdown, crossfadeSamples (44100.0) - 512);
}

// A build that throws (memory exhausted) on any thread leaves the engine in use playing.
TEST (LoaderPick, AFailedBuildLeavesTheEngineInUsePlaying)
{
    EngineWatch watch;
    BrakvelAudioProcessor processor;
    pick (processor, tinCan);
    setPlain (processor, ID::reverb, 100.0f); // the reverb alone: no engine, no sound
    processor.prepareToPlay (48000.0, 512);
    const float levelBefore = wetLevel (processor, 512);
    ASSERT_GT (levelBefore, 0.0f);

    watch.failBuilds = true;
    const int buildsBefore = watch.builds();

    struct Path
    {
        const char* name;
        std::function<void()> run;
    };

    const auto restored = stateWithSpace (cardboard);

    const Path paths[] = {
        { "state restored on the message thread",
          [&]
          { processor.setStateInformation (restored.getData(), (int) restored.getSize()); } },
        { "preparation", [&]
          { processor.prepareToPlay (48000.0, 512); } },
        { "preparation at a new rate", [&]
          { processor.prepareToPlay (44100.0, 256); } },
        { "a pick on the message thread, built by the loader",
          [&]
          {
              pick (processor, closet);
              ASSERT_TRUE (waitForLoader (processor));
          } },
        { "an offline bounce",
          [&]
          {
              processor.setNonRealtime (true);
              pick (processor, longest);
              processSilence (processor, 1, 256);
              processor.setNonRealtime (false);
          } },
    };

    int expectedBuilds = buildsBefore;

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        EXPECT_NO_THROW (path.run());
        EXPECT_EQ (watch.builds(), ++expectedBuilds); // the build was tried, and failed

        const auto state = processor.getSpaceLoader().getEngineSlots().snapshot();
        EXPECT_EQ (state.currentSpace, tinCan);
        EXPECT_FALSE (state.hasParked);
        EXPECT_GT (wetLevel (processor, 256), 0.5f * levelBefore);
    }

    // and the next build that succeeds is installed as usual
    watch.failBuilds = false;
    pick (processor, closet);
    ASSERT_TRUE (waitForLoader (processor));
    EXPECT_GE (blocksUntilInstalled (processor, closet, 256), 0);
}

// The audio thread lets go of engines into a queue that the message thread
// drains. When the message thread does not come round, the queue fills: the
// audio thread then leaves the parked engine parked, and destroys nothing.
TEST (LoaderPick, AFullRetirementQueueDestroysNothingOnTheAudioThread)
{
    EngineWatch watch;
    BrakvelAudioProcessor processor;
    pick (processor, tinCan);
    processor.prepareToPlay (48000.0, 512);

    auto processOnAudioThread = [&] (int blocks)
    {
        std::thread audio ([&]
                           {
                               EngineWatch::markThisAnAudioThread();
                               processSilence (processor, blocks, 512); });
        audio.join();
    };

    // Swaps one after the other, each started with requestIR (which, unlike the
    // poller, does not drain the queue), until a parked engine stays parked.
    const int spaces[] = { cardboard, closet, tinCan };
    int swaps = 0;
    bool refused = false;

    for (; swaps < 200 && ! refused; ++swaps)
    {
        processor.getSpaceLoader().requestIR (spaces[swaps % 3]);
        ASSERT_TRUE (waitForLoader (processor));
        ASSERT_TRUE (processor.getSpaceLoader().getEngineSlots().snapshot().hasParked);
        // the swap's crossfade ends within two blocks, and the third lets the
        // engine faded out go (a parked engine waits while a crossfade runs)
        processOnAudioThread (3);
        refused = processor.getSpaceLoader().getEngineSlots().snapshot().hasParked;
        EXPECT_EQ (watch.destructionsOnAudioThreads(), 0) << "swap " << swaps;
    }

    ASSERT_TRUE (refused) << "the queue never filled";
    const int waiting = processor.getSpaceLoader().getRetiredEnginesWaiting();
    EXPECT_GE (waiting, 60);

    // more blocks change nothing while the message thread stays away
    processOnAudioThread (20);
    EXPECT_TRUE (processor.getSpaceLoader().getEngineSlots().snapshot().hasParked);
    EXPECT_EQ (processor.getSpaceLoader().getRetiredEnginesWaiting(), waiting);
    EXPECT_EQ (watch.destructionsOnAudioThreads(), 0);

    // the message thread drains the queue; the next block takes the parked engine
    const int destroyedBefore = watch.destructions();
    processor.getSpaceLoader().pollLoader();
    EXPECT_EQ (watch.destructions(), destroyedBefore + waiting);
    processOnAudioThread (1);
    EXPECT_FALSE (processor.getSpaceLoader().getEngineSlots().snapshot().hasParked);
    EXPECT_EQ (watch.destructionsOnAudioThreads(), 0);
}

// Offline the queue never refuses (a bounce must not wait for the message
// thread), and still nothing is destroyed on the processing thread.
TEST (LoaderPick, OfflineRetirementsBeyondTheQueueWaitForTheMessageThread)
{
    EngineWatch watch;
    BrakvelAudioProcessor processor;
    processor.setNonRealtime (true);
    pick (processor, tinCan);
    setPlain (processor, ID::length, 100.0f);
    processor.prepareToPlay (48000.0, 256);

    std::thread audio ([&]
                       {
                           EngineWatch::markThisAnAudioThread();
                           // a new length every block: a rebuild and a swap as soon as
                           // the crossfade before has ended (every fifth block)
                           for (int block = 0; block < 400; ++block)
                           {
                               setPlain (processor, ID::length, 100.0f - (float) (block % 50));
                               processSilence (processor, 1, 256);
                           } });
    audio.join();

    EXPECT_GT (processor.getSpaceLoader().getRetiredEnginesWaiting(), 64);
    EXPECT_EQ (watch.destructionsOnAudioThreads(), 0);
    processor.getSpaceLoader().pollLoader();
    EXPECT_EQ (processor.getSpaceLoader().getRetiredEnginesWaiting(), 0);
}
