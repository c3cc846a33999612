#include "EngineTestUtils.h"
#include "EngineWatch.h"

using namespace brakvel;
using namespace brakvel::test;

namespace
{
// The process's threads (Linux), by id.
juce::StringArray threadIds()
{
    juce::StringArray ids;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        ids.add (task.getFileName());

    return ids;
}

// Nanoseconds a thread of this process has run on a CPU; -1 once it is gone.
juce::int64 cpuTime (const juce::String& threadId)
{
    const auto schedstat = juce::File ("/proc/self/task/" + threadId + "/schedstat").loadFileAsString();
    return schedstat.isEmpty() ? -1 : schedstat.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
}

// Starts a build of the longest space on the loader thread and returns that
// thread's id while the build is held in flight by the watch (for
// EngineWatch::holdFor); empty if no such build started.
juce::String loaderThreadMidBuild (BrakvelAudioProcessor& processor, EngineWatch& watch)
{
    // a first engine starts the tail worker, so the loader is the only new thread;
    // a pick on the message thread is built by the loader: let it finish and land
    setPlain (processor, ID::space, (float) tinCan);
    if (! waitForLoader (processor))
        return {};
    processSilence (processor, 1, 512);

    watch.buildHeld = false;
    watch.holdBuildsOf = longest;
    setPlainFromAudioThread (processor, ID::space, (float) longest);
    const auto before = threadIds();
    processor.getSpaceLoader().pollLoader();

    juce::String loaderThread;
    waitUntil ([&]
               {
                   if (watch.buildHeld.load())
                       for (const auto& id : threadIds())
                           if (! before.contains (id))
                           {
                               loaderThread = id;
                               return true;
                           }

                   return ! processor.getSpaceLoader().isLoading(); });
    return loaderThread;
}

// A joined thread is gone at once; one left loading goes on for the rest of
// its hold (EngineWatch::holdFor) and its build.
bool isStillWorking (const juce::String& threadId)
{
    for (int waited = 0; waited < 100; ++waited)
    {
        if (cpuTime (threadId) < 0)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

void dryOnlyReverb (BrakvelAudioProcessor& processor)
{
    setPlain (processor, ID::reverb, 100.0f);
    setPlain (processor, ID::predelay, 1.0f);
}
} // namespace

TEST (Loader, ChangesOnTheMessageThreadGoToTheLoaderWhenPrepared)
{
    BrakvelAudioProcessor processor;
    processor.apvts.getParameter (ID::space)->setValueNotifyingHost (spaceNormalised (tinCan));
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), tinCan); // before preparation: parked

    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, tinCan);

    // prepared: the old engine plays on until the loader's engine is picked up
    processor.apvts.getParameter (ID::space)->setValueNotifyingHost (spaceNormalised (cardboard));
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, tinCan);
    ASSERT_TRUE (waitForLoader (processor));
    processSilence (processor, 1, 256);
    const auto state = processor.getSpaceLoader().getEngineSlots().snapshot();
    EXPECT_EQ (state.currentSpace, cardboard);
    EXPECT_GT (state.xfadeCountdown, 0);
}

TEST (Loader, AudioThreadChangesCoalesceAndArePickedUpWithACrossfade)
{
    BrakvelAudioProcessor processor;
    processor.apvts.getParameter (ID::space)->setValueNotifyingHost (spaceNormalised (tinCan));
    processor.prepareToPlay (44100.0, 256);

    setPlainFromAudioThread (processor, ID::space, (float) cardboard);
    setPlainFromAudioThread (processor, ID::space, (float) closet);
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), closet);
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, tinCan);

    processor.getSpaceLoader().pollLoader();
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), -1);
    ASSERT_TRUE (waitForLoader (processor));
    EXPECT_TRUE (processor.getSpaceLoader().getEngineSlots().snapshot().hasParked);

    processSilence (processor, 1, 256);
    auto state = processor.getSpaceLoader().getEngineSlots().snapshot();
    EXPECT_EQ (state.currentSpace, closet); // only the later request was built
    EXPECT_EQ (state.retiredSpace, tinCan);
    EXPECT_GT (state.xfadeCountdown, 0);

    processSilence (processor, 6, 256);
    state = processor.getSpaceLoader().getEngineSlots().snapshot();
    EXPECT_FALSE (state.hasRetired);
    // the audio thread let go of the retired engine; the message thread destroys it
    EXPECT_EQ (processor.getSpaceLoader().getRetiredEnginesWaiting(), 1);
    processor.getSpaceLoader().pollLoader();
    EXPECT_EQ (processor.getSpaceLoader().getRetiredEnginesWaiting(), 0);
}

TEST (Loader, ARequestDuringABuildWaitsForTheNextPoll)
{
    BrakvelAudioProcessor processor;
    processor.prepareToPlay (192000.0, 256);
    setPlainFromAudioThread (processor, ID::space, (float) longest); // a slow build
    processor.getSpaceLoader().pollLoader();
    ASSERT_TRUE (processor.getSpaceLoader().isLoading()); // set before the loader thread starts
    setPlainFromAudioThread (processor, ID::space, (float) tinCan);

    processor.getSpaceLoader().pollLoader(); // busy: leaves the request parked
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), tinCan);

    ASSERT_TRUE (waitForLoader (processor));
    processor.getSpaceLoader().pollLoader();
    ASSERT_TRUE (waitForLoader (processor));
    processSilence (processor, 1, 256);
    processSilence (processor, 1, 256);
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, tinCan);
}

TEST (Loader, IndicesOutsideTheCatalogueAreIgnoredOnEveryPath)
{
    BrakvelAudioProcessor processor;
    EXPECT_EQ (processor.getSpaceLoader().loadIRSync (-1), nullptr);
    EXPECT_EQ (processor.getSpaceLoader().loadIRSync (numSpaces), nullptr);
    EXPECT_EQ (processor.getSpaceLoader().loadIRSync (3), nullptr); // not prepared: no spec to build with

    processor.prepareToPlay (44100.0, 128);
    EXPECT_EQ (processor.getSpaceLoader().loadIRSync (-1), nullptr);
    EXPECT_EQ (processor.getSpaceLoader().loadIRSync (numSpaces), nullptr);

    const auto before = processor.getSpaceLoader().getEngineSlots().snapshot();
    for (float index : { -1.0f, (float) numSpaces, 1000.0f })
    {
        processor.parameterChanged (ID::space, index);
        std::thread ([&]
                     { processor.parameterChanged (ID::space, index); })
            .join();
    }
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), -1);
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, before.currentSpace);

    processor.parameterChanged (ID::reverb, 3.0f); // not ours to act on
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), -1);
}

TEST (Loader, PreparationBuildsTheParkedIndex)
{
    BrakvelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.releaseResources();
    setPlainFromAudioThread (processor, ID::space, (float) cardboard);
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), cardboard);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, cardboard);
    EXPECT_EQ (processor.getSpaceLoader().getCurrentSpace(), cardboard);
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), -1);
}

TEST (Loader, LengthChangesRebuildTheCurrentSpace)
{
    BrakvelAudioProcessor processor;
    processor.apvts.getParameter (ID::space)->setValueNotifyingHost (spaceNormalised (tinCan));
    processor.prepareToPlay (44100.0, 256);
    processor.getSpaceLoader().pollLoader(); // the index parked before preparation
    ASSERT_TRUE (waitForLoader (processor));
    processSilence (processor, 1, 256);

    setPlain (processor, ID::length, 100.0f - 0.05f); // a change of 0.0005: nothing
    processSilence (processor, 1, 256);
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), -1);

    setPlain (processor, ID::length, 10.0f);
    processSilence (processor, 1, 256);
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), tinCan);

    processor.getSpaceLoader().pollLoader();
    ASSERT_TRUE (waitForLoader (processor));
    processSilence (processor, 1, 256);
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().getActiveResponseLength(), 2279);
}

// The loader thread is caught in the middle of a build of the longest space at
// 192 kHz (hundreds of milliseconds): release and destruction must wait for it.
// Left running, it would go on loading and would park its engine afterwards.
TEST (Loader, ReleaseAndDestructionDuringABuildWaitForIt)
{
    EngineWatch watch;
    {
        BrakvelAudioProcessor processor;
        processor.prepareToPlay (192000.0, 512);
        const auto loader = loaderThreadMidBuild (processor, watch);
        ASSERT_TRUE (loader.isNotEmpty()) << "no build caught in flight";

        processor.releaseResources();
        EXPECT_FALSE (processor.getSpaceLoader().isLoading());
        EXPECT_FALSE (isStillWorking (loader));
        EXPECT_FALSE (processor.getSpaceLoader().isPreparedForPlayback());
        const auto state = processor.getSpaceLoader().getEngineSlots().snapshot();
        EXPECT_FALSE (state.hasCurrent || state.hasRetired || state.hasParked);
    }
    {
        auto processor = std::make_unique<BrakvelAudioProcessor>();
        processor->prepareToPlay (192000.0, 512);
        const auto loader = loaderThreadMidBuild (*processor, watch);
        ASSERT_TRUE (loader.isNotEmpty()) << "no build caught in flight";

        processor.reset();
        EXPECT_FALSE (isStillWorking (loader)); // nothing outlives the processor
    }
}

TEST (Loader, EnginesCarryTheirResponseFromTheFirstBlock)
{
    BrakvelAudioProcessor processor;
    dryOnlyReverb (processor);
    processor.apvts.getParameter (ID::space)->setValueNotifyingHost (spaceNormalised (tinCan));
    processor.prepareToPlay (44100.0, 4096);

    // the strongest part of the response comes within the block: a one-sample
    // response would leave the block silent after the pre-delay
    auto out = render (processor, impulse (4096), 4096);
    EXPECT_GT (out.getMagnitude (0, 100, 2000), 1e-3f);

    // after a swap picked up on the audio thread, the first block already
    // carries the new response (at the crossfade's weight)
    setPlainFromAudioThread (processor, ID::space, (float) cardboard);
    processor.getSpaceLoader().pollLoader();
    ASSERT_TRUE (waitForLoader (processor));
    processSilence (processor, 4, 4096);
    out = render (processor, impulse (4096), 4096);
    EXPECT_GT (out.getMagnitude (0, 100, 4000), 1e-3f);
}

TEST (Loader, TwoRendersOfTheSameSettingsAreBitIdentical)
{
    juce::AudioBuffer<float> input (2, 48000);
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    auto renderOnce = [&]
    {
        BrakvelAudioProcessor processor;
        setPlain (processor, ID::lofi, 40.0f);
        setPlain (processor, ID::flutter, 60.0f);
        setPlain (processor, ID::preamp, 6.0f);
        processor.apvts.getParameter (ID::space)->setValueNotifyingHost (spaceNormalised (closet));
        processor.prepareToPlay (48000.0, 480);
        return render (processor, input, 480);
    };

    const auto first = renderOnce();
    const auto second = renderOnce();
    for (int channel = 0; channel < 2; ++channel)
        ASSERT_EQ (std::memcmp (first.getReadPointer (channel), second.getReadPointer (channel), sizeof (float) * 48000), 0);
}

TEST (Loader, OfflineRendersInstallAParkedRequestOnTheNextBlock)
{
    BrakvelAudioProcessor processor;
    processor.setNonRealtime (true);
    processor.apvts.getParameter (ID::space)->setValueNotifyingHost (spaceNormalised (tinCan));
    processor.prepareToPlay (44100.0, 512);

    setPlainFromAudioThread (processor, ID::space, (float) cardboard);
    processSilence (processor, 1, 512); // no poll, no loader: built before this block
    const auto state = processor.getSpaceLoader().getEngineSlots().snapshot();
    EXPECT_EQ (state.currentSpace, cardboard);
    EXPECT_EQ (state.retiredSpace, tinCan);
    EXPECT_EQ (state.xfadeCountdown, crossfadeSamples (44100.0) - 512);
}
