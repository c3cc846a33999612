#include "spaces/TailSegment.h"

#include <gtest/gtest.h>

#include <numeric>

namespace brakvel
{
namespace
{
// a power of two and not: the ring takes any length
constexpr int capacities[] = { 16, 13 };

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
// first sample read as silence; a mono block fills both channels; a block
// longer than the ring leaves its last ring's worth.
TEST (InputHistory, ReadsWrapRoundTheRingAndStartInSilence)
{
    for (const int capacity : capacities)
    {
        SCOPED_TRACE (testing::Message() << "capacity " << capacity);
        InputHistory history (2, capacity);
        writeRamp (history, 11);
        writeRamp (history, 11); // wraps round the ring's end

        std::vector<float> read ((size_t) capacity);
        for (int channel = 0; channel < 2; ++channel)
        {
            history.read (channel, 10, 12, read.data());
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ (read[(size_t) i], (float) (10 + i)) << "channel " << channel << ", sample " << i;
        }

        writeRamp (history, 2 * capacity + 5); // samples 22 .. 3 capacity + 26, round the ring twice
        const auto oldest = history.getNumWritten() - capacity;
        history.read (1, oldest, capacity, read.data());
        for (int i = 0; i < capacity; ++i)
            EXPECT_EQ (read[(size_t) i], (float) (oldest + i)) << "after the long block, sample " << i;

        InputHistory fresh (1, capacity);
        writeRamp (fresh, 4);
        fresh.read (0, -3, 6, read.data());
        EXPECT_EQ (std::vector<float> (read.begin(), read.begin() + 6), (std::vector<float> { 0, 0, 0, 0, 1, 2 }));
    }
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

    for (const int capacity : capacities)
    {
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
            SCOPED_TRACE (testing::Message() << "capacity " << capacity << ", read from " << c.readFrom << ", then " << c.writtenAfterwards << " written");
            InputHistory history (1, capacity);
            writeRamp (history, c.readFrom);
            float sample = 0.0f;
            history.read (0, c.readFrom, 1, &sample);

            if (c.writtenAfterwards > 0)
                writeRamp (history, c.writtenAfterwards);

            EXPECT_EQ (history.heldSince (c.readFrom), c.held);
        }
    }
}
} // namespace brakvel
