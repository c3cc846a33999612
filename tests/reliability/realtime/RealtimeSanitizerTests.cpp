// Built only in the RealtimeSanitizer tree (-DBRAKVEL_SANITIZE=realtime, clang).
// processBlock is marked [[clang::nonblocking]] there: any allocation, free,
// blocking lock or system call under it aborts the process with a report, so a
// passing run means that none of these scenarios did any of that.

#include "RealtimeHarness.h"

#include <sanitizer/rtsan_interface.h>

namespace brakvel::realtime
{
namespace
{
// Blocks of one size on a thread of their own, paced like a host, until stopped
// (at the latest when it goes out of scope, a failed assertion included).
class PacedBlocks
{
public:
    PacedBlocks (AudioThread& audio, int blockSize)
        : thread ([this, &audio, blockSize]
                  {
                      while (running)
                      {
                          audio.runBlock (blockSize);
                          std::this_thread::sleep_for (std::chrono::microseconds (300));
                      } })
    {
    }

    ~PacedBlocks() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> running { true };
    std::thread thread;
};

// The tool must be able to fail, or everything below proves nothing.
void allocateInRealtimeContext() [[clang::nonblocking]]
{
    auto* samples = new float[64];
    blackHole = samples;
    delete[] samples;
}

TEST (RealtimeSanitizer, IsActiveInThisBuild)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (allocateInRealtimeContext(), "RealtimeSanitizer");
}

TEST (RealtimeSanitizer, SteadyProcessingWithEveryStageActive)
{
    BrakvelAudioProcessor processor;
    setEveryStageActive (processor);
    processor.prepareToPlay (48000.0, 512);
    AudioThread audio (processor, 512);

    // 8 s of audio; the gain ramps, flutter and sample-and-hold run throughout
    audio.run (750);
    EXPECT_TRUE (audio.outputWasFinite());
    EXPECT_GT (audio.peak(), 0.0f);
}

TEST (RealtimeSanitizer, BlockSizesUpToThePreparedOneAndARampingOutput)
{
    BrakvelAudioProcessor processor;
    setEveryStageActive (processor);
    processor.prepareToPlay (44100.0, 480);
    AudioThread audio (processor, 480);

    // scratch reshapes within the prepared size, and a gain ramp restarted mid-ramp
    for (int size : { 480, 1, 7, 64, 479, 256, 0, 480 })
    {
        setPlain (processor, ID::output, size % 2 == 0 ? -12.0f : 6.0f);
        audio.runBlock (size);
    }

    EXPECT_TRUE (audio.outputWasFinite());
}

TEST (RealtimeSanitizer, RandomAutomationOfAllElevenParameters)
{
    BrakvelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    AudioThread audio (processor, 256);
    juce::Random random (11);

    // The host writes parameters between blocks on its audio thread (space and
    // length changes park requests there); the message thread polls the loader.
    for (int block = 0; block < 3000; ++block)
    {
        for (const auto* id : parameterOrder)
            if (random.nextInt (8) == 0)
                setRandomValue (processor, id, random);

        audio.runBlock (256);

        if (block % 20 == 0)
            processor.getSpaceLoader().pollLoader();
    }

    waitForLoader (processor);
    audio.run (40);
    EXPECT_TRUE (audio.outputWasFinite());
}

// What a host's audio thread does when it automates `space`: the new value
// reaches the processor's listener there, before the block.
void automateSpaceOnAudioThread (BrakvelAudioProcessor& processor, const juce::String& spaceID, float index) [[clang::nonblocking]]
{
    processor.parameterChanged (spaceID, index);
}

// Three short spaces in turn, forty blocks each.
float spaceAt (int block) { return (float) ((block / 40) % 3 == 0 ? 14 : (block / 40) % 3 == 1 ? 27
                                                                                               : 20); }

TEST (RealtimeSanitizer, HostAutomatesTheSpaceOnItsAudioThread)
{
    BrakvelAudioProcessor processor;
    setEveryStageActive (processor);
    processor.prepareToPlay (48000.0, 256);
    AudioThread audio (processor, 256);
    const juce::String spaceID (ID::space);

    // the host's audio thread is not the message thread: it parks the picks
    std::thread host ([&]
                      {
                          for (int block = 0; block < 600; ++block)
                          {
                              automateSpaceOnAudioThread (processor, spaceID, spaceAt (block));
                              audio.runBlock (256);
                              std::this_thread::sleep_for (std::chrono::microseconds (200));
                          } });

    EXPECT_TRUE (waitUntil ([&]
                            {
                                processor.getSpaceLoader().pollLoader();
                                return audio.blocksProcessed() >= 600; },
                            60000,
                            5));
    host.join();

    EXPECT_TRUE (audio.outputWasFinite());
}

// Other threads descheduled inside every hand-over step (the spec read by a
// build, the retired engines' drain) while blocks run: the audio thread meets
// nothing taken, skips no block's reverb, and its output equals an undisturbed run.
TEST (RealtimeSanitizer, BlocksRunWhileOtherThreadsArePausedInEveryHandOverStep)
{
    auto renderWith = [] (bool disturbed)
    {
        BrakvelAudioProcessor processor;
        setEveryStageActive (processor);
        setPlain (processor, ID::noise, 0.0f);
        processor.prepareToPlay (48000.0, 128);
        AudioThread audio (processor, 128);

        std::atomic<bool> stop { false };
        std::thread other;

        if (disturbed)
        {
            EngineSlots::setHandOverPauseForTests ([]
                                                   { std::this_thread::sleep_for (std::chrono::microseconds (300)); });
            other = std::thread ([&]
                                 {
                                     while (! stop.load())
                                     {
                                         juce::ignoreUnused (processor.getSpaceLoader().getEngineSlots().currentSpec());
                                         processor.getSpaceLoader().pollLoader();
                                     } });
        }

        std::vector<float> output;
        audio.setOutputSink (&output);
        audio.run (2000);
        stop = true;
        if (other.joinable())
            other.join();
        EngineSlots::setHandOverPauseForTests (nullptr);
        EXPECT_TRUE (audio.outputWasFinite());
        return output;
    };

    const auto undisturbed = renderWith (false);
    const auto disturbed = renderWith (true);
    ASSERT_EQ (disturbed.size(), undisturbed.size());
    for (size_t i = 0; i < disturbed.size(); ++i)
        ASSERT_EQ (disturbed[i], undisturbed[i]) << i;
}

TEST (RealtimeSanitizer, ParkedSpaceIsPickedUpCrossfadedAndRetired)
{
    BrakvelAudioProcessor processor;
    setEveryStageActive (processor);
    processor.prepareToPlay (48000.0, 256);
    AudioThread audio (processor, 256);
    audio.run (20);

    // host automation: a non-message thread parks the index
    std::thread ([&]
                 { setPlain (processor, ID::space, 27.0f); })
        .join();
    ASSERT_EQ (processor.getSpaceLoader().getPendingIR(), 27);
    processor.getSpaceLoader().pollLoader();
    ASSERT_TRUE (waitForLoader (processor));
    ASSERT_TRUE (processor.getSpaceLoader().getEngineSlots().snapshot().hasParked);

    // first block: pick-up and the start of the 20 ms fade
    audio.runBlock (256);
    const auto fading = processor.getSpaceLoader().getEngineSlots().snapshot();
    EXPECT_FALSE (fading.hasParked);
    EXPECT_EQ (fading.currentSpace, 27);
    EXPECT_GT (fading.xfadeCountdown, 0);

    // the rest of the fade, then the block that hands the old engine over
    audio.run (6);
    EXPECT_EQ (processor.getSpaceLoader().getRetiredEnginesWaiting(), 1);
    processor.getSpaceLoader().pollLoader();
    EXPECT_EQ (processor.getSpaceLoader().getRetiredEnginesWaiting(), 0);
    EXPECT_TRUE (audio.outputWasFinite());
}

TEST (RealtimeSanitizer, LengthChangeRebuildsTheSpace)
{
    BrakvelAudioProcessor processor;
    setPlain (processor, ID::space, 14.0f);
    processor.prepareToPlay (48000.0, 256);
    AudioThread audio (processor, 256);
    const int fullLength = processor.getSpaceLoader().getEngineSlots().getActiveResponseLength();

    setPlain (processor, ID::length, 30.0f);
    audio.runBlock (256); // sees the new length and parks the space
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), 14);
    processor.getSpaceLoader().pollLoader();
    ASSERT_TRUE (waitForLoader (processor));
    audio.run (8);
    processor.getSpaceLoader().pollLoader();

    EXPECT_LT (processor.getSpaceLoader().getEngineSlots().getActiveResponseLength(), fullLength / 2);
    EXPECT_TRUE (audio.outputWasFinite());
}

TEST (RealtimeSanitizer, StateRestoredOnTheMessageThreadWhileBlocksRun)
{
    BrakvelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    const auto first = stateWith (processor, 27, 40.0f);
    const auto second = stateWith (processor, 20, 90.0f);

    AudioThread audio (processor, 256);
    PacedBlocks blocks (audio, 256);

    // each restore changes space, so each one builds and swaps in an engine here
    for (int restore = 0; restore < 40; ++restore)
    {
        const auto& state = restore % 2 == 0 ? first : second;
        processor.setStateInformation (state.getData(), (int) state.getSize());
        processor.getSpaceLoader().pollLoader();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    blocks.stop();
    processor.getSpaceLoader().pollLoader();
    EXPECT_GT (audio.blocksProcessed(), 40);
    EXPECT_TRUE (audio.outputWasFinite());
}

TEST (RealtimeSanitizer, BlockLongerThanPreparedAllocatesOnlyWhereTheDesignSays)
{
    BrakvelAudioProcessor processor;
    setEveryStageActive (processor);
    processor.prepareToPlay (48000.0, 512);
    AudioThread audio (processor, 8191);

    // the scratch grows inside its marked scope (the engines take any length);
    // the same sizes afterwards, and anything smaller, are allocation-free again
    for (int size : { 4096, 4096, 8191, 2048, 512, 8191 })
        audio.runBlock (size);

    EXPECT_TRUE (audio.outputWasFinite());
}

TEST (RealtimeSanitizer, OfflineBounceBuildsTheParkedSpaceInTheBlock)
{
    BrakvelAudioProcessor processor;
    processor.setNonRealtime (true);
    processor.prepareToPlay (48000.0, 512);
    AudioThread audio (processor, 512);

    std::thread ([&]
                 { setPlain (processor, ID::space, 16.0f); })
        .join();
    audio.runBlock (512);
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, 16);
    audio.run (10);
    processor.getSpaceLoader().pollLoader();
}

TEST (RealtimeSanitizer, SpacesPickedOnTheMessageThreadWhileBlocksRun)
{
    BrakvelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    AudioThread audio (processor, 256);
    PacedBlocks blocks (audio, 256);

    // as the editor's selector does: each pick goes to the loader, and its
    // engine is picked up and crossfaded on the audio thread
    const int spaces[] = { 27, 20, 14, 16 };

    for (int pick = 0; pick < 24; ++pick)
    {
        setPlain (processor, ID::space, (float) spaces[pick % 4]);
        std::this_thread::sleep_for (std::chrono::milliseconds (pick % 3 == 0 ? 1 : 15));
        processor.getSpaceLoader().pollLoader();
    }

    for (int attempt = 0; attempt < 100 && (processor.getSpaceLoader().getPendingIR() >= 0 || processor.getSpaceLoader().isLoading()); ++attempt)
    {
        processor.getSpaceLoader().pollLoader();
        ASSERT_TRUE (waitForLoader (processor));
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    blocks.stop();
    processor.getSpaceLoader().pollLoader();
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, spaces[23 % 4]);
    EXPECT_TRUE (audio.outputWasFinite());
}

TEST (RealtimeSanitizer, FullRetirementQueueLeavesTheEngineParked)
{
    BrakvelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    AudioThread audio (processor, 256);

    // requestIR does not drain the queue, as the poller does: it fills up, and
    // then the audio thread takes no more swaps (it would have to free one)
    bool refused = false;

    for (int swap = 0; swap < 200 && ! refused; ++swap)
    {
        processor.getSpaceLoader().requestIR (swap % 2 == 0 ? 27 : 20);
        ASSERT_TRUE (waitForLoader (processor));
        // the swap's crossfade ends, and the next blocks let the engine faded
        // out go (a parked engine waits while a crossfade runs)
        audio.run (test::crossfadeSamples (48000.0) / 256 + 3);
        refused = processor.getSpaceLoader().getEngineSlots().snapshot().hasParked;
    }

    ASSERT_TRUE (refused);
    audio.run (20);
    EXPECT_TRUE (processor.getSpaceLoader().getEngineSlots().snapshot().hasParked);

    processor.getSpaceLoader().pollLoader(); // the message thread destroys them
    audio.run (4);
    EXPECT_FALSE (processor.getSpaceLoader().getEngineSlots().snapshot().hasParked);
    processor.getSpaceLoader().pollLoader();
}
} // namespace

// An imported response comes in while blocks run, is rebuilt at another Length
// and is left for a space: every pick-up, catch-up and crossfade on the audio
// thread, with the response resampled from 44.1 kHz to the session's 48 kHz.
TEST (RealtimeSanitizer, ImportedResponseComesInIsCutAndIsLeftWhileBlocksRun)
{
    const juce::TemporaryFile file (".wav");
    {
        juce::AudioBuffer<float> audio (2, 22050);
        juce::Random random (3);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (channel, i, 0.8f * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 4000.0f));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.getFile().createOutputStream().release(), 44100.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    BrakvelAudioProcessor processor;
    setEveryStageActive (processor);
    processor.prepareToPlay (48000.0, 256);
    AudioThread audio (processor, 256);
    audio.run (20);
    PacedBlocks blocks (audio, 256);

    const auto playing = [&processor] (int space)
    {
        return waitUntil ([&processor, space]
                          {
                              processor.getSpaceLoader().pollLoader();
                              const auto slots = processor.getSpaceLoader().getEngineSlots().snapshot();
                              return slots.currentSpace == space && ! slots.hasParked && slots.xfadeCountdown == 0; },
                          60000,
                          5);
    };

    const auto imported = processor.getResponseImporter().importFileNow (file.getFile());
    ASSERT_TRUE (imported.error.isEmpty()) << imported.error;
    EXPECT_TRUE (playing (SpaceLoader::importedSpace));
    const int fullLength = processor.getSpaceLoader().getEngineSlots().getActiveResponseLength();

    setPlain (processor, ID::length, 40.0f);
    waitUntil ([&]
               {
                   processor.getSpaceLoader().pollLoader();
                   return processor.getSpaceLoader().getEngineSlots().getActiveResponseLength() < fullLength; },
               60000,
               5);
    EXPECT_LT (processor.getSpaceLoader().getEngineSlots().getActiveResponseLength(), fullLength);
    EXPECT_TRUE (playing (SpaceLoader::importedSpace));

    setPlain (processor, ID::space, 3.0f);
    EXPECT_TRUE (playing (3));

    blocks.stop();
    processor.getSpaceLoader().pollLoader();
    EXPECT_TRUE (audio.outputWasFinite());
}
} // namespace brakvel::realtime
