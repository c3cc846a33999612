#include "spaces/TailSegment.h"

#include <gtest/gtest.h>

#include <numeric>

namespace brakvel
{
namespace
{
constexpr int capacity = 16;

// Writes `count` samples numbered from the history's current length on, in one block.
void writeRamp (InputHistory& history, int count)
{
    std::vector<float> samples ((size_t) count);
    std::iota (samples.begin(), samples.end(), (float) history.getNumWritten());
    const float* channels[] = { samples.data() };
    history.write (juce::dsp::AudioBlock<const float> (channels, 1, (size_t) count), 0, (size_t) count);
}
} // namespace

// Reads across the ring's end give the samples in order; positions before the
// first sample read as silence; a mono block fills both channels.
TEST (InputHistory, ReadsWrapRoundTheRingAndStartInSilence)
{
    InputHistory history (2, capacity);
    writeRamp (history, 11);
    writeRamp (history, 11); // wraps: samples 16..21 land at the ring's start

    std::vector<float> read (12);
    for (int channel = 0; channel < 2; ++channel)
    {
        history.read (channel, 10, 12, read.data());
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (read[(size_t) i], (float) (10 + i)) << "channel " << channel << ", sample " << i;
    }

    InputHistory fresh (1, capacity);
    writeRamp (fresh, 4);
    fresh.read (0, -3, 6, read.data());
    EXPECT_EQ (std::vector<float> (read.begin(), read.begin() + 6), (std::vector<float> { 0, 0, 0, 0, 1, 2 }));
}

// A reader that read from `from` on learns whether the writer had begun to write
// over what it read: the boundary is exactly one ring's length behind the end of
// the block being written.
TEST (InputHistory, ReaderLearnsWhetherWhatItReadWasWrittenOver)
{
    struct Case
    {
        int readFrom, writtenAfterwards;
        bool held;
    };

    const Case cases[] = {
        { 0, 0, true },
        { 0, capacity, true }, // the next block ends exactly where the read began, one ring later
        { 0, capacity + 1, false }, // its last sample replaced the first one read
        { 5, capacity, true },
        { 5, capacity + 6, false },
        { 5, 3 * capacity, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "read from " << c.readFrom << ", then " << c.writtenAfterwards << " written");
        InputHistory history (1, capacity);
        writeRamp (history, c.readFrom);
        float sample = 0.0f;
        history.read (0, c.readFrom, 1, &sample);

        if (c.writtenAfterwards > 0)
            writeRamp (history, c.writtenAfterwards);

        EXPECT_EQ (history.heldSince (c.readFrom), c.held);
    }
}
} // namespace brakvel
