// Picking a space in the editor while a steady tone plays: no click, no build
// on the message thread, the new space heard within a few blocks.

#include "EditorFixture.h"

#include <Spaces.h>
#include <spaces/EngineWatch.h>

#include <ctime>
#include <thread>

namespace brakvel::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int xfadeSteps = crossfadeSamples (rate);
// the blocks the crossfade spans
constexpr int fadeBlocks = (xfadeSteps + blockSize - 1) / blockSize;

// A steady 110 Hz tone through a processor, block after block; keeps the output.
class Playback
{
public:
    explicit Playback (BrakvelAudioProcessor& p) : processor (p) {}

    void play (int numBlocks)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (output.size() + (size_t) i) / rate;
                const auto sample = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t));
                block.setSample (0, i, sample);
                block.setSample (1, i, sample);
            }

            processor.processBlock (block, midi);

            for (int i = 0; i < blockSize; ++i)
                output.push_back (block.getSample (0, i));
        }
    }

    // The largest step from one sample to the next in [start, end).
    float largestStep (size_t start, size_t end) const
    {
        float largest = 0.0f;
        for (auto i = juce::jmax ((size_t) 1, start); i < end; ++i)
            largest = juce::jmax (largest, std::abs (output[i] - output[i - 1]));
        return largest;
    }

    float peak (size_t start, size_t end) const
    {
        float largest = 0.0f;
        for (auto i = start; i < end; ++i)
            largest = juce::jmax (largest, std::abs (output[i]));
        return largest;
    }

    std::vector<float> output;

private:
    BrakvelAudioProcessor& processor;
};

class SpacePick : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();

        // the reverb alone, so that a switch shows in full
        auto* space = reference.apvts.getParameter (ID::space);
        space->setValueNotifyingHost (space->convertTo0to1 ((float) longest));
        for (auto* p : { &processor, &reference })
        {
            p->apvts.getParameter (ID::reverb)->setValueNotifyingHost (1.0f);
            p->prepareToPlay (rate, blockSize);
        }
    }

    void TearDown() override
    {
        EXPECT_TRUE (waitForLoader (processor));
        EditorFixture::TearDown();
    }

    EngineWatch watch;
    // Plays the same tone through the new space from the start: its output is
    // the new space alone, the reverb of everything played, which the picked
    // engine (primed with the input played before it) joins after the fade.
    BrakvelAudioProcessor reference;
};
} // namespace

TEST_F (SpacePick, PickingTheLongestSpaceCrossfadesWithoutAClick)
{
    Playback playback (processor), alone (reference);
    const int settleBlocks = (int) (2.5 * rate) / blockSize; // the first space's reverb is steady
    playback.play (settleBlocks);
    alone.play (settleBlocks);
    const auto settled = playback.output.size();
    const float steadyStep = playback.largestStep (settled - (size_t) rate / 2, settled);

    const auto messageThread = std::this_thread::get_id();
    const int buildsBefore = watch.buildsOn (messageThread);

    // the message thread's own processor time for the pick: a figure, not a check
    auto threadMicroseconds = []
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return 1.0e6 * (double) now.tv_sec + 1.0e-3 * (double) now.tv_nsec;
    };
    const auto pickStarted = threadMicroseconds();
    spaceBox().setSelectedId (longest + 1, juce::sendNotificationSync);
    const auto pickMicroseconds = threadMicroseconds() - pickStarted;

    // the message thread built nothing and handed the request on at once
    EXPECT_EQ (watch.buildsOn (messageThread), buildsBefore);
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), -1);
    EXPECT_TRUE (processor.getSpaceLoader().isLoading() || processor.getSpaceLoader().getEngineSlots().snapshot().hasParked);

    // the old space plays on while the loader builds, one block at a time as
    // a host's audio callback would call
    int blocksWhileBuilding = 0;

    ASSERT_TRUE (waitUntil ([&]
                            {
                                if (processor.getSpaceLoader().getEngineSlots().snapshot().hasParked)
                                    return true;
                                playback.play (1);
                                alone.play (1);
                                ++blocksWhileBuilding;
                                return false; }));
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, 0);
    EXPECT_EQ (watch.buildsOn (messageThread), buildsBefore);

    // the next block takes it
    const auto pickedUp = playback.output.size();
    const int after = (int) (1.0 * rate) / blockSize;
    playback.play (1);
    alone.play (1);
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, longest);
    playback.play (after - 1);
    alone.play (after - 1);
    const auto end = playback.output.size();

    // after the crossfade only the new space is heard, as it sounds having
    // heard everything played (within the rounding of the priming)
    const auto faded = pickedUp + (size_t) (fadeBlocks * blockSize);
    float largestDifference = 0.0f;
    for (auto i = faded; i < end; ++i)
        largestDifference = juce::jmax (largestDifference, std::abs (playback.output[i] - alone.output[i]));
    EXPECT_LT (largestDifference, 1.0e-5f * alone.peak (faded, end));
    EXPECT_FALSE (processor.getSpaceLoader().getEngineSlots().snapshot().hasRetired);

    // Mixing the old space's output b and the new one's a with a weight w
    // that rises by 1/xfadeSteps a sample, a step is at most the larger of their own
    // steps plus |a - b| / xfadeSteps. The new space's own steps are taken after the fade.
    const float newStep = alone.largestStep (faded, end);
    const float peaks = playback.peak (settled - (size_t) rate / 2, settled) + alone.peak (pickedUp, end);
    const float allowed = juce::jmax (steadyStep, newStep) + peaks / (float) xfadeSteps + 1.0e-6f;
    const float largest = playback.largestStep (pickedUp, end);
    EXPECT_LT (largest, allowed) << "the old space's steps " << steadyStep << ", the new one's " << newStep;

    // switched at once, the output would jump from the old space's to the new one's
    const float immediateStep = std::abs (alone.output[pickedUp] - playback.output[pickedUp - 1]);

    RecordProperty ("largestStepDuringTheFade", juce::String (playback.largestStep (pickedUp, faded), 6).toStdString());
    RecordProperty ("largestStepAfterPick", juce::String (largest, 6).toStdString());
    RecordProperty ("allowedStep", juce::String (allowed, 6).toStdString());
    RecordProperty ("stepOfAnImmediateSwitch", juce::String (immediateStep, 6).toStdString());
    RecordProperty ("oldSpacePeak", juce::String (playback.peak (settled - (size_t) rate / 2, settled), 6).toStdString());
    RecordProperty ("blocksWhileBuilding", blocksWhileBuilding);
    RecordProperty ("pickMicroseconds", juce::String (pickMicroseconds, 1).toStdString());
}
} // namespace brakvel::test
