#include "AllocationCounter.h"
#include "ChainHarness.h"

#include <gtest/gtest.h>

#include <iterator>
#include <thread>
#include <vector>

namespace
{
using namespace brakvel;
using brakvel::test::AllocationTally;
using brakvel::test::Chain;
using brakvel::test::ScopedAllocationCount;

// Keeps the optimiser from dropping an allocation whose result is never used.
void* volatile escapeHatch = nullptr;

// The counter itself must see what it is meant to see, or the test below proves nothing.
TEST (AllocationCounter, SeesAllocationsOnTheArmedThreadOnly)
{
    {
        ScopedAllocationCount counter;
        auto* single = new int (3);
        escapeHatch = single;
        delete single;
        auto* many = new float[17];
        escapeHatch = many;
        delete[] many;
        struct alignas (64) Wide
        {
            float lanes[16];
        };
        auto* wide = new Wide();
        escapeHatch = wide;
        delete wide;
        const auto tally = counter.tally();
        EXPECT_EQ (tally.allocations, 3);
        EXPECT_EQ (tally.deallocations, 3);
    }

    {
        // the scratch buffers live in a HeapBlock, which uses the C allocator
        juce::AudioBuffer<float> buffer (2, 64);
        ScopedAllocationCount counter;
        buffer.setSize (2, 32, false, false, true); // shrinking keeps the memory
        EXPECT_EQ (counter.tally().allocations, 0);
        buffer.setSize (2, 4096, false, false, true);
        if (test::countsCAllocator())
        {
            EXPECT_GE (counter.tally().allocations, 1);
        }
    }

    if (test::countsCAllocator())
    {
        // the aligned C forms, which FFT libraries use for their scratch
        ScopedAllocationCount counter;
        void* aligned = nullptr;
        ASSERT_EQ (posix_memalign (&aligned, 64, 1000), 0);
        escapeHatch = aligned;
        std::free (aligned);
        aligned = std::aligned_alloc (32, 256);
        escapeHatch = aligned;
        std::free (aligned);
        EXPECT_EQ (counter.tally().allocations, 2);
        EXPECT_EQ (counter.tally().deallocations, 2);
    }

    {
        ScopedAllocationCount counter;
        std::thread other ([]
                           { escapeHatch = new std::vector<float> (100); delete static_cast<std::vector<float>*> (escapeHatch); });
        const auto afterStart = counter.tally(); // starting a thread may allocate here; what the thread does may not count
        other.join();
        EXPECT_EQ (counter.tally().allocations, afterStart.allocations);
    }

    auto* unarmed = new int (4);
    escapeHatch = unarmed;
    delete unarmed;
    ScopedAllocationCount fresh;
    EXPECT_EQ (fresh.tally().allocations, 0);
}

// Sets the space from a thread other than the message thread, as a host's
// automation does: the processor only parks the index.
void setSpaceFromAnotherThread (Chain& chain, int space)
{
    std::thread automation ([&chain, space]
                            { chain.set (ID::space, (float) space); });
    automation.join();
}

// 200 blocks of every size up to the prepared one, all stages on, parameters
// moving, and spaces changing through the background loader: the audio thread's
// pick-up and crossfade included, nothing is allocated or freed.
TEST (RealtimeSafety, WholeChainAllocatesNothingWithinThePreparedBlockSize)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 480;

    Chain chain;
    chain.setColouredWetPath();
    chain.set (ID::noise, 50.0f);
    chain.set (ID::reverb, 50.0f);
    chain.set (ID::input, 3.0f);
    chain.set (ID::output, -2.0f);
    chain.prepare (rate, blockSize);

    struct Range
    {
        const char* id;
        float low, high;
    };
    const Range moving[] = { { ID::reverb, 0.0f, 100.0f }, { ID::lofi, 0.0f, 100.0f }, { ID::input, -24.0f, 24.0f }, { ID::predelay, 1.0f, 200.0f }, { ID::width, 0.0f, 100.0f }, { ID::preamp, 0.0f, 24.0f }, { ID::noise, 0.0f, 100.0f }, { ID::flutter, 0.0f, 100.0f }, { ID::output, -24.0f, 24.0f } };
    const int spaces[] = { 20, 16, 23, 27 };

    juce::Random random (2024);
    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<AllocationTally> tallies;
    int spaceChanges = 0, lastSpace = test::tinCan;

    for (int index = 0; index < 200; ++index)
    {
        // between blocks, on the message thread: parameter moves and the poller's work
        for (int moves = random.nextInt (4); moves > 0; --moves)
        {
            const auto& range = moving[random.nextInt ((int) std::size (moving))];
            chain.set (range.id, range.low + random.nextFloat() * (range.high - range.low));
        }

        // two changes one block apart: the second waits while the first one's
        // crossfade runs, and is caught up on the blocks played meanwhile when it comes in
        if (index % 40 == 20 || index % 40 == 21)
        {
            lastSpace = spaces[spaceChanges++ % (int) std::size (spaces)];
            setSpaceFromAnotherThread (chain, lastSpace);
            ASSERT_EQ (chain->getSpaceLoader().getPendingIR(), lastSpace);
            chain.finishBackgroundBuilds(); // parked for the audio thread to pick up
        }
        else if (index == 110)
        {
            chain.set (ID::length, 30.0f); // the audio thread parks a rebuild of the current space
        }
        else if (index == 111)
        {
            chain.finishBackgroundBuilds();
        }
        else
        {
            chain->getSpaceLoader().pollLoader(); // destroys what the audio thread retired
        }

        const int n = index % 25 == 0 ? blockSize : (index % 31 == 0 ? 0 : 1 + random.nextInt (blockSize));
        auto signal = test::makeNoise (n, index);
        block.setSize (2, n, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, signal, channel, 0, n);

        AllocationTally tally;
        {
            ScopedAllocationCount counter;
            chain.process (block);
            tally = counter.tally();
        }
        tallies.push_back (tally);
    }

    int blocksThatAllocated = 0, firstOffender = -1;
    AllocationTally firstTally;

    for (size_t index = 0; index < tallies.size(); ++index)
    {
        if (tallies[index].allocations != 0 || tallies[index].deallocations != 0)
        {
            if (blocksThatAllocated++ == 0)
            {
                firstOffender = (int) index;
                firstTally = tallies[index];
            }
        }
    }

    EXPECT_EQ (blocksThatAllocated, 0) << "the first was block " << firstOffender << ", with " << firstTally.allocations
                                       << " allocations and " << firstTally.deallocations << " deallocations";

    // the space changes did go through the audio thread's pick-up
    EXPECT_EQ (spaceChanges, 10);
    EXPECT_EQ (chain->getSpaceLoader().getEngineSlots().snapshot().currentSpace, lastSpace);
}
} // namespace
